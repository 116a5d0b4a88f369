#pragma once
// CSV that German Excel opens directly: UTF-8 with byte-order mark, ";" between cells,
// CR LF between rows. A cell whose first visible character would start a formula ("=",
// "+", "-", "@", also behind blanks, tabs or line breaks, and in their full-width or small
// forms such as "＝") gets a leading apostrophe, so a spreadsheet never calculates it.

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
    // One row with its line end, for writing a file piece by piece.
    static QByteArray Row(const QStringList &cells);
    static QByteArray ByteOrderMark() { return QByteArrayLiteral("\xEF\xBB\xBF"); }
    // True when a spreadsheet could take the text for a formula.
    static bool LooksLikeFormula(const QString &text);

private:
    QByteArray m_data;
    int m_rows = 0;
};
