#pragma once
// The language the station's texts are in at this moment: the site's (Einstellungen.ini,
// [Sprache]), or, while a person is measured, that person's. Every text a person reads at
// the door goes through Qt's translation (tr()); German is the source of those texts, so
// German needs no translation and stays exactly as written in the code. The translations
// are built into the program (":/i18n/schwellwacht_<code>.qm").
//
// A change of language reaches every window as a LanguageChange event on the event loop;
// a window sets its fixed texts again there. Texts made after the change (a notice, the
// reasons of a failed verdict) are in the new language at once.

#include <QString>

namespace StationLanguage {

// The site's language ("de" when the settings name none); the station speaks it whenever
// nobody is being measured. Switches to it at once.
void SetSite(const QString &code);
QString Site();

// Speaks this language from now on ("pl"); empty, or a language the station does not
// speak: the site's. Nothing happens when it is the language spoken already.
void Use(const QString &code);
// Back to the site's language (the end of a measurement).
void UseSite();
// The language spoken now.
QString Current();

// Whether the translation of this language is built into the program (German always is).
bool Available(const QString &code);

}  // namespace StationLanguage
