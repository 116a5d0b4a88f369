#pragma once
// CSV that German Excel opens directly: UTF-8 with byte-order mark, ";" between cells,
// CR LF between rows. A cell that begins with "=", "+", "-" or "@" (or a tab or CR) gets
// a leading apostrophe, so a spreadsheet never takes it for a formula.

#include <QByteArray>
#include <QString>
#include <QStringList>

class CsvWriter {
public:
    CsvWriter();
    void AddRow(const QStringList &cells);
    const QByteArray &Data() const { return m_data; }
    int Rows() const { return m_rows; }

    static QString Cell(const QString &text);

private:
    QByteArray m_data;
    int m_rows = 0;
};
