#pragma once
// A CSV file as spreadsheets and HR systems write it: a header row, ";" or "," between
// cells (whichever the header uses more), cells in double quotes where they hold a
// separator, a quote or a line break. Each cell is read as UTF-8 when it is valid UTF-8
// and as Windows-1252 otherwise, so a file that was put together from two exports (one
// cell in each encoding) still reads right. A cell is text as it stands: one that starts
// with "=", "+", "-" or "@" is a name or a number, never a formula.
//
// Everything is bounded: rows, columns and the length of a cell. A file beyond the rows
// or with a quote that is never closed is refused as a whole; a cell that is too long
// only makes its own row unusable (Record::problem).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class CsvTable {
public:
    struct Limits {
        int maxRows = 100'000;     // data rows, the header not counted
        int maxColumns = 64;       // more cells than this make the row unusable
        int maxCellBytes = 1'000;  // longer cells make the row unusable
    };
    struct Record {
        int line = 0;  // of the file, 1 = the header; a cell with line breaks counts them
        QStringList cells;
        QString problem;  // German; empty when the row can be used
    };

    static CsvTable Parse(const QByteArray &data, const Limits &limits);
    static CsvTable Parse(const QByteArray &data) { return Parse(data, Limits()); }

    // Why the file as a whole cannot be read (German); empty when it can.
    const QString &Problem() const { return m_problem; }
    char Separator() const { return m_separator; }
    const QStringList &Header() const { return m_header; }
    // The data rows (empty lines left out).
    const QList<Record> &Rows() const { return m_rows; }
    // Rows that had at least one cell in Windows-1252.
    int Windows1252Rows() const { return m_windows1252Rows; }

    // A cell's text from its bytes: UTF-8 when valid, else Windows-1252.
    static QString DecodeCell(const QByteArray &bytes, bool *windows1252 = nullptr);

private:
    QString m_problem;
    char m_separator = ';';
    QStringList m_header;
    QList<Record> m_rows;
    int m_windows1252Rows = 0;
};
