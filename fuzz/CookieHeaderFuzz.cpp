// A Cookie header as any browser (or anyone) may send it: the session cookie's value is
// found only under its exact name and is a piece of the header.

#include "auswertung/AuswertungApp.h"
#include "auswertung/http/FormFields.h"
#include "fuzz/FuzzCheck.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray header(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray name(AuswertungApp::CookieName);
    const QByteArray value = CookieValue(header, name);
    if (!value.isEmpty()) {
        FUZZ_CHECK(header.contains(name + '=' + value));
        FUZZ_CHECK(!value.contains(';'));
    }
    // A header that holds our cookie by itself gives its value back.
    const QByteArray token = header.left(64).toHex().left(64);
    FUZZ_CHECK(CookieValue(header + "; " + name + '=' + token, name) == value || value.isEmpty());
    if (value.isEmpty())
        FUZZ_CHECK(CookieValue(header + "; " + name + '=' + token, name) == token || header.contains(name + '='));
    return 0;
}
