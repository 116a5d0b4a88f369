#include "auswertung/exports/CsvWriter.h"

CsvWriter::CsvWriter() : m_data(ByteOrderMark()) {}

bool CsvWriter::LooksLikeFormula(const QString &text)
{
    // A leading tab or carriage return is dropped by some programs, which then see what follows.
    if (text.startsWith(QLatin1Char('\t')) || text.startsWith(QLatin1Char('\r')))
        return true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Blanks of every kind (the ideographic one too), tabs and line breaks: look past them.
        if (c.isSpace() || c.category() == QChar::Other_Control)
            continue;
        // Full-width and small forms ("＝", "﹢") fold to their plain character.
        const QString folded = text.mid(i, c.isHighSurrogate() ? 2 : 1).normalized(QString::NormalizationForm_KC);
        if (folded.isEmpty())
            return false;
        const QChar first = folded.front();
        return first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('@')
               || first == QChar(0x2212);  // minus sign
    }
    return false;
}

QString CsvWriter::Cell(const QString &text)
{
    QString cell = text;
    if (LooksLikeFormula(cell))
        cell.prepend(QLatin1Char('\''));
    if (cell.contains(QLatin1Char(';')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n'))
        || cell.contains(QLatin1Char('\r'))) {
        cell.replace(QLatin1String("\""), QLatin1String("\"\""));
        cell = QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

QByteArray CsvWriter::Row(const QStringList &cells)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(';');
        line += Cell(cells.at(i));
    }
    return line.toUtf8() + "\r\n";
}

void CsvWriter::AddRow(const QStringList &cells)
{
    m_data += Row(cells);
    ++m_rows;
}
