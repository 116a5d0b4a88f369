/*
 * Turns raw CSV bytes into a header and bounded data rows in one forward pass. Parse skips a UTF-8
 * byte-order mark, lets separatorOf pick the separator from the first line, then reads record
 * after record, each cell byte by byte up to a separator or a line end outside quotes. Every
 * cell's bytes go through DecodeCell, which tries ASCII, then UTF-8, then falls back to the
 * Windows-1252 table, so the encoding is decided cell by cell. The first non-blank record becomes
 * the header and the rest are data rows, counted against the limits.
 */
#include "auswertung/stammdaten/CsvTable.h"

#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80–0x9F; five of those bytes are unused
// and read as the replacement character.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Every byte maps to exactly one UTF-16 unit, so the result has the same length as the input and
// can be written in place.
QString fromWindows1252(const QByteArray &bytes)
{
    // Left uninitialized because the loop below writes every one of its bytes.size() characters.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte >= 0x80 && byte < 0xA0 ? QChar(kWindows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// This is the fast path of DecodeCell: such bytes read the same in ASCII, Latin-1, UTF-8 and
// Windows-1252.
bool plainAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The separator the header row uses more often (outside quotes); ";" when neither.
char separatorOf(const QByteArray &data, qsizetype from)
{
    int semicolons = 0, commas = 0;
    bool quoted = false;
    // A quote toggles the quoted state, so separators inside a quoted header cell do not count.
    // For example, the header `Name;"Ort, Land";Nr` has 2 semicolons and 0 counted commas, giving
    // ';'. Scanning stops at the first unquoted line end.
    for (qsizetype i = from; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == ',')
            ++commas;
    }
    // A tie, including no separator at all, gives ';'.
    return commas > semicolons ? ',' : ';';
}

}  // namespace

QString CsvTable::DecodeCell(const QByteArray &bytes, bool *windows1252)
{
    if (windows1252)
        *windows1252 = false;
    // Nothing to decide, so windows1252 stays false.
    if (plainAscii(bytes))
        return QString::fromLatin1(bytes);
    // Stateless: each cell is decoded on its own, and no partial sequence carries over from the
    // previous cell.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // Any invalid sequence fails the whole cell. For example, "M\xFCller" is not valid UTF-8, so
    // the cell is read as Windows-1252 instead and becomes "Müller".
    if (!utf8.hasError())
        return text;
    if (windows1252)
        *windows1252 = true;
    return fromWindows1252(bytes);
}

CsvTable CsvTable::Parse(const QByteArray &data, const Limits &limits)
{
    CsvTable table;
    // A byte-order mark is skipped before the separator is chosen; otherwise its bytes would
    // become part of the first header cell.
    qsizetype at = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    table.m_separator = separatorOf(data, at);
    const char separator = table.m_separator;

    // line counts physical lines from 1. It moves on at each record end and at each LF inside
    // quotes, so Record::line is the line on which a record starts.
    int line = 1;
    bool header = true;
    while (at < data.size()) {
        Record record;
        record.line = line;
        bool windows1252 = false;
        bool blank = true;
        // One record: cells up to a line end outside quotes.
        while (true) {
            QByteArray cell;
            bool tooLong = false;
            // Once a cell reaches maxCellBytes, further bytes are read but dropped. Parsing
            // carries on, so the rest of the file stays in step.
            const auto add = [&](char c) {
                if (cell.size() < limits.maxCellBytes)
                    cell.append(c);
                else
                    tooLong = true;
            };
            if (at < data.size() && data.at(at) == '"') {
                // Kept so that the message names the line where the unclosed quote began, not the
                // end of the file.
                const int opened = line;
                ++at;
                while (true) {
                    if (at >= data.size()) {
                        // An unclosed quote refuses the whole file: everything after it would be
                        // one cell.
                        table.m_problem =
                            QStringLiteral("Zeile %1: ein Anführungszeichen wird bis zum Ende der Datei nicht geschlossen.").arg(opened);
                        return table;
                    }
                    const char c = data.at(at++);
                    if (c == '"') {
                        // A doubled quote inside quotes stands for one literal quote. A single
                        // quote ends the quoted part.
                        if (at < data.size() && data.at(at) == '"') {
                            add('"');
                            ++at;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    add(c);
                }
                // Text behind the closing quote belongs to the cell, as spreadsheets read it.
            }
            while (at < data.size() && data.at(at) != separator && data.at(at) != '\n' && data.at(at) != '\r')
                add(data.at(at++));

            bool cellInWindows1252 = false;
            const QString text = DecodeCell(cell, &cellInWindows1252);
            windows1252 = windows1252 || cellInWindows1252;
            // Checked on the raw bytes, so a record whose cells are all empty, quoted "" included,
            // stays blank. An empty line reads as one empty cell and is blank too.
            if (!cell.isEmpty())
                blank = false;
            // Cells beyond maxColumns are dropped, and only the first problem of a row is kept.
            if (record.cells.size() < limits.maxColumns)
                record.cells << text;
            else if (record.problem.isEmpty())
                record.problem = QStringLiteral("mehr als %1 Spalten").arg(limits.maxColumns);
            if (tooLong && record.problem.isEmpty())
                record.problem = QStringLiteral("Spalte %1 ist länger als %2 Zeichen").arg(record.cells.size()).arg(limits.maxCellBytes);

            if (at < data.size() && data.at(at) == separator) {
                ++at;
                continue;
            }
            break;
        }
        // The line end: CR LF, LF or a lone CR.
        if (at < data.size() && data.at(at) == '\r')
            ++at;
        if (at < data.size() && data.at(at) == '\n')
            ++at;
        ++line;

        // A row of empty cells (";;;;" that spreadsheets leave at the end) is no row.
        if (blank)
            continue;
        // The first non-blank record is the header. A problem recorded on it is not reported.
        if (header) {
            table.m_header = record.cells;
            header = false;
            continue;
        }
        // Exceeding the limit clears every row, so a caller never works with a cut-off file.
        if (table.m_rows.size() >= limits.maxRows) {
            table.m_problem = QStringLiteral("Die Datei hat mehr als %1 Zeilen; bitte in kleineren Teilen einlesen.").arg(limits.maxRows);
            table.m_rows.clear();
            return table;
        }
        // Only data rows are counted; a Windows-1252 header cell is not.
        if (windows1252)
            ++table.m_windows1252Rows;
        table.m_rows << record;
    }
    // Still true only when no non-blank record was found, for example for an empty file or one of
    // only ";;;" lines.
    if (header)
        table.m_problem = QStringLiteral("Die Datei ist leer (keine Kopfzeile).");
    return table;
}
