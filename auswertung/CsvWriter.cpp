/*
 * Builds a CSV file in memory: AddRow passes each cell through Cell, joins the cells with
 * semicolons, appends the UTF-8 line and CR LF to m_data and counts the row. Data and Rows then
 * give the result.
 */
#include "auswertung/CsvWriter.h"

CsvWriter::CsvWriter() : m_data("\xEF\xBB\xBF") {}

QString CsvWriter::Cell(const QString &text)
{
    QString cell = text;
    if (!cell.isEmpty()) {
        const QChar first = cell.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('@')
            || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            cell.prepend(QLatin1Char('\''));
    }
    // Quoting comes after the apostrophe, so "=a;b" becomes "'=a;b" inside quotes, with any inner
    // quotes doubled.
    if (cell.contains(QLatin1Char(';')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n'))
        || cell.contains(QLatin1Char('\r'))) {
        cell.replace(QLatin1String("\""), QLatin1String("\"\""));
        cell = QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

void CsvWriter::AddRow(const QStringList &cells)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(';');
        line += Cell(cells.at(i));
    }
    m_data += line.toUtf8();
    m_data += "\r\n";
    ++m_rows;
}
