/*
 * Splits CSV bytes into a header and records. ForEach decodes one line at a time and runs its
 * characters through a quote state machine. It hands each finished non-blank row after the header
 * to a callback, and Read collects those rows. Column and Cell then find values by a loosely
 * matched header name.
 */
#include "auswertung/stammdaten/CsvReader.h"

#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five codes it leaves open stay
// the control characters Latin-1 has there (and are refused wherever a name is checked).
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                           0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One character per byte: bytes 0x80..0x9F go through the table, and every other byte becomes the
// code point of the same value.
QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(kWindows1252High[byte - 0x80]) : QChar(char16_t(byte));
    }
    return text;
}

// Drops blanks, "-" and "_" and lowercases the rest, so "Personal-Nummer" and "personal nummer"
// both give "personalnummer".
QString normalName(const QString &name)
{
    QString folded;
    for (const QChar c : name)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            folded += c.toLower();
    return folded;
}

// Counts separators outside quotes. A tie, including none at all, chooses ";". Example:
// "Name;Ort,Land" has one of each and gives ";".
QChar separatorOf(const QString &headerLine)
{
    int semicolons = 0, commas = 0;
    bool quoted = false;
    for (const QChar c : headerLine) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
    }
    return commas > semicolons ? QLatin1Char(',') : QLatin1Char(';');
}

// A row whose cells are all empty after trimming, such as ";;;", counts as blank.
bool blank(const QStringList &cells)
{
    for (const QString &cell : cells)
        if (!cell.isEmpty())
            return false;
    return true;
}

}  // namespace

// The first header cell that matches wins.
int CsvTable::Column(const QString &name) const
{
    const QString wanted = normalName(name);
    for (int i = 0; i < header.size(); ++i)
        if (normalName(header.at(i)) == wanted)
            return i;
    return -1;
}

QString CsvTable::Cell(const CsvRecord &record, int column)
{
    return column >= 0 && column < record.cells.size() ? record.cells.at(column) : QString();
}

QString CsvTable::Problem() const
{
    if (unclosedQuoteLine > 0)
        return QStringLiteral(
                   "In Zeile %1 beginnt ein Anführungszeichen, das bis zum Ende der Datei nicht geschlossen wird. "
                   "Bitte die Datei prüfen; es wurde nichts eingelesen.")
            .arg(unclosedQuoteLine);
    return QString();
}

namespace CsvReader {

// A stateless decoder judges each line on its own. The flag is only ever set, never cleared, so
// over a whole file it tells whether any line fell back.
QString DecodeLine(const QByteArray &line, bool *windows1252)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(line);
    if (!utf8.hasError())
        return text;
    if (windows1252)
        *windows1252 = true;
    return fromWindows1252(line);
}

void ForEach(const QByteArray &data, CsvTable &table, const std::function<bool(const CsvRecord &)> &record)
{
    // The table is reset first, so nothing from an earlier read remains.
    table = CsvTable();
    // Read in place: neither the bytes nor the text of the whole file are copied.
    const qsizetype begin = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QStringList cells;
    QString cell;
    bool quoted = false;
    // line counts physical lines, while recordLine stays at the line a record began on as long as
    // a quoted cell runs over several lines.
    int line = 1, recordLine = 1;
    bool haveHeader = false;
    bool separatorKnown = false;
    qsizetype start = begin;
    while (start < data.size()) {
        // Decoded line by line: the encoding may change from one line to the next.
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        qsizetype length = end - start;
        // A CR before the LF is dropped, so inside a quoted cell a CR LF break becomes a plain
        // line feed.
        if (length > 0 && data.at(start + length - 1) == '\r')
            --length;
        // fromRawData borrows the bytes of data without copying them; they live for the whole
        // call.
        const QString text = DecodeLine(QByteArray::fromRawData(data.constData() + start, length), &table.windows1252);
        start = end + 1;
        // The separator comes from the first line read, which is taken to be the header.
        if (!separatorKnown) {
            table.separator = separatorOf(text);
            separatorKnown = true;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (quoted) {
                if (c == QLatin1Char('"')) {
                    // Two quotes inside quotes give one quote character.
                    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                        cell += c;
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    cell += c;
                }
            } else if (c == QLatin1Char('"')) {
                // A quote opens quoting even in the middle of a cell: a"b"c reads as abc.
                quoted = true;
            } else if (c == table.separator) {
                // trimmed also removes blanks that a quoted cell kept: " x " becomes x.
                cells << cell.trimmed();
                cell.clear();
            } else {
                cell += c;
            }
        }
        if (quoted) {
            // A line break inside quotes belongs to the cell.
            cell += QLatin1Char('\n');
            ++line;
            continue;
        }
        cells << cell.trimmed();
        cell.clear();
        // Blank rows are skipped both before the header and between records; the first non-blank
        // row becomes the header.
        if (!blank(cells)) {
            if (haveHeader) {
                // A callback that returns false ends the reading at once, and unclosedQuoteLine
                // stays 0.
                if (!record(CsvRecord{recordLine, cells}))
                    return;
            } else {
                table.header = cells;
                haveHeader = true;
            }
        }
        cells.clear();
        ++line;
        recordLine = line;
    }
    // A quote left open at the end swallowed every line after it: no record is guessed.
    if (quoted)
        table.unclosedQuoteLine = recordLine;
}

// Collects every record through ForEach, then moves them into the table.
CsvTable Read(const QByteArray &data)
{
    CsvTable table;
    QList<CsvRecord> records;
    ForEach(data, table, [&](const CsvRecord &record) {
        records.append(record);
        return true;
    });
    table.records = std::move(records);
    return table;
}

}  // namespace CsvReader
