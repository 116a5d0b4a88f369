// A posted form or a query string as the service reads it: fields are decoded, and what
// the pages write back into their links reads again as the same fields.

#include "auswertung/http/FormFields.h"
#include "fuzz/FuzzCheck.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray encoded(reinterpret_cast<const char *>(data), qsizetype(size));
    const FormFields fields = FormFields::Parse(encoded);
    const QByteArray again = fields.Encode();
    // Links carry only plain characters.
    for (const char c : again)
        FUZZ_CHECK(c > ' ' && c < 127 && c != '"' && c != '<' && c != '>' && c != '#');
    const FormFields reread = FormFields::Parse(again);
    for (const char *name : {"name", "passwort", "von", "bis", "abteilung", "suche", "seite", "nach", "vor", "id"}) {
        const QString key = QString::fromLatin1(name);
        FUZZ_CHECK(reread.Value(key) == fields.Value(key) || fields.Value(key).isEmpty());
    }
    return 0;
}
