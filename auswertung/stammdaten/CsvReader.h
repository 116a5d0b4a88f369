#pragma once
// CSV as other programs deliver it (an HR system's export, a spreadsheet saved as CSV):
// a header row, then one record a line. The separator is ";" or ",", whichever the header
// row uses. Each line is read as UTF-8 when it is valid UTF-8 and as Windows-1252
// otherwise, so a file pieced together from both still reads right; a byte-order mark is
// dropped. Cells may be quoted ("" stands for a quote, a line break inside quotes belongs
// to the cell); lines end in CR LF or LF; blank lines are skipped; cells are trimmed.

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct CsvRecord {
    int line = 0;  // the file's line the record starts on (the header is line 1)
    QStringList cells;
};

struct CsvTable {
    QChar separator = QLatin1Char(';');
    QStringList header;
    QList<CsvRecord> records;
    bool windows1252 = false;  // at least one line was not UTF-8
    // A quote opened on this line is never closed: everything after it would be one cell,
    // so the file is not to be used (0: every quote closed).
    int unclosedQuoteLine = 0;

    // Why the file cannot be used as a whole, in German; empty when it can.
    QString Problem() const;

    // The header's column of that name (case, blanks and "-" ignored); -1 when missing.
    int Column(const QString &name) const;
    // The record's cell of the column; empty when the record is shorter.
    static QString Cell(const CsvRecord &record, int column);
};

namespace CsvReader {

CsvTable Read(const QByteArray &data);
// The same, record by record, without holding the file's records or its text: table gets
// the separator, header and encoding (its records stay empty), record each record as it is
// read (returning false stops the reading). A quote never closed is told in table after
// the records before it were handed on (Problem() then refuses the file).
void ForEach(const QByteArray &data, CsvTable &table, const std::function<bool(const CsvRecord &)> &record);
// One line of bytes as text: UTF-8 when it is valid, else Windows-1252.
QString DecodeLine(const QByteArray &line, bool *windows1252 = nullptr);

}  // namespace CsvReader
