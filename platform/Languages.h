#pragma once
// The languages the station speaks: German (the source of every text, and the language of
// a station that names none), English, Polish and Turkish. A language is written as its
// ISO 639-1 code in lower case ("de", "en", "pl", "tr") wherever it is stored: the
// station's setting, a person's SPRACHE, the HR file's column.

#include <QList>
#include <QString>

#include <optional>

namespace Languages {

struct Language {
    QString Code;        // "pl"
    QString NativeName;  // "Polski": what a guest recognises on the language button
    QString GermanName;  // "Polnisch": what the web overview and the guides say
};

// German first, then English, Polish and Turkish.
const QList<Language> &All();

// The code of a language as people write it ("PL", " tr "), in lower case; empty stays
// empty (no language of its own). Nothing when it names no language of the station.
std::optional<QString> Normalise(const QString &text);

// The language of this code; nothing when the station does not speak it.
std::optional<Language> Find(const QString &code);

// "de, en, pl, tr", for messages that list the choices.
QString CodeList();

}  // namespace Languages
