// A text from the database on its way into a CSV cell: the cell read back (unquoted) is
// the text itself or the text behind one apostrophe, and never starts a formula.

#include "auswertung/exports/CsvWriter.h"
#include "fuzz/FuzzCheck.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace {

// What a spreadsheet reads from one cell of ours.
QString unquoted(const QString &cell)
{
    if (!cell.startsWith(QLatin1Char('"')))
        return cell;
    FUZZ_CHECK(cell.size() >= 2 && cell.endsWith(QLatin1Char('"')));
    QString inner = cell.mid(1, cell.size() - 2);
    return inner.replace(QLatin1String("\"\""), QLatin1String("\""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString cell = CsvWriter::Cell(text);
    const QString read = unquoted(cell);
    FUZZ_CHECK(read == text || read == QLatin1Char('\'') + text);
    FUZZ_CHECK((read != text) == CsvWriter::LooksLikeFormula(text));
    FUZZ_CHECK(!CsvWriter::LooksLikeFormula(read));
    // One cell stays one cell: separators and line ends only inside quotes.
    if (!cell.startsWith(QLatin1Char('"')))
        FUZZ_CHECK(!cell.contains(QLatin1Char(';')) && !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')));
    const QByteArray row = CsvWriter::Row({text, text});
    FUZZ_CHECK(row.endsWith("\r\n"));
    return 0;
}
