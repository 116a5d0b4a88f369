// The log filter from a query string: whatever comes, the period runs forwards within
// readable years, the page is positive, a page position is well formed, and the filter
// written into a link reads back as the same filter.

#include "auswertung/http/FormFields.h"
#include "auswertung/queries/LogFilter.h"
#include "fuzz/FuzzCheck.h"

#include <QByteArray>
#include <QDate>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QDate today(2025, 3, 14);
    const LogFilter f = LogFilter::FromFields(FormFields::Parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))), today);
    FUZZ_CHECK(f.von.isValid() && f.bis.isValid() && f.von <= f.bis);
    FUZZ_CHECK(f.von.year() >= 1900 && f.bis.year() <= 9999);
    FUZZ_CHECK(f.seite >= 1);
    FUZZ_CHECK(f.mitarbeiterId >= 0);
    FUZZ_CHECK(!(f.nach && f.vor));
    for (const auto *position : {&f.nach, &f.vor}) {
        if (!*position)
            continue;
        const std::optional<LogPosition> again = LogPosition::FromText((*position)->ToText());
        FUZZ_CHECK(again && again->zeit == (*position)->zeit && again->id == (*position)->id);
    }
    const LogFilter back = LogFilter::FromFields(FormFields::Parse(f.ToFields().Encode()), today);
    FUZZ_CHECK(back.von == f.von && back.bis == f.bis);
    FUZZ_CHECK(back.abteilung == f.abteilung && back.name == f.name);
    FUZZ_CHECK(back.mitarbeiterId == f.mitarbeiterId && back.ergebnis == f.ergebnis);
    FUZZ_CHECK(back.problems.isEmpty());
    FUZZ_CHECK(!f.Describe().isEmpty());
    return 0;
}
