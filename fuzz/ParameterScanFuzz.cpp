// Bytes as the text of a statement: its ":Name" markers found, and the text for the
// server checked against Qt's own second look for markers.

#include "db/ParameterScan.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstdint>

namespace {

// Qt (QSqlResult, for drivers without named placeholders) turns ':' followed by an ASCII
// letter, digit or '_' into a marker once more, outside '…', "…" and `…`, with no
// backslash escapes and no comments. Counts what it would find. (Qt also takes […] for
// quotes; MySQL has no such quotes, so a '[' outside a literal makes no statement and is
// left out here.)
int markersQtWouldFind(const QString &text)
{
    const auto alnum = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    };
    int found = 0;
    QChar closing;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!closing.isNull()) {
            if (c == closing)
                closing = QChar();
        } else if (c == QLatin1Char(':') && (i == 0 || text.at(i - 1) != QLatin1Char(':')) && i + 1 < text.size()
                   && alnum(text.at(i + 1))) {
            ++found;
            while (i + 1 < text.size() && alnum(text.at(i + 1)))
                ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            closing = c;
        }
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString statement = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ScannedStatement scanned = ScanParameters(statement);

    for (int index : scanned.order)
        FUZZ_CHECK(index >= 0 && index < scanned.names.size());
    for (int a = 0; a < scanned.names.size(); ++a) {
        FUZZ_CHECK(!scanned.names.at(a).isEmpty());
        FUZZ_CHECK(std::find(scanned.order.begin(), scanned.order.end(), a) != scanned.order.end());
        for (int b = a + 1; b < scanned.names.size(); ++b)
            FUZZ_CHECK(scanned.names.at(a).compare(scanned.names.at(b), Qt::CaseInsensitive) != 0);
    }
    FUZZ_CHECK(scanned.text.count(QLatin1Char('?')) >= qsizetype(scanned.order.size()));
    // Nothing left that Qt or a second scan would take for a marker.
    FUZZ_CHECK(ScanParameters(scanned.text).names.isEmpty());
    FUZZ_CHECK(markersQtWouldFind(scanned.text) == 0);
    return 0;
}
