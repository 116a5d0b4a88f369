#pragma once
// The language of the station's screens, chosen by the site in Einstellungen.ini:
//
//   [Sprache]  Station=pl   de, en, pl or tr; without the key German
//
// Stations of earlier versions do not read the section and keep speaking German. A person
// whose master data names a language of their own (SPRACHE) is addressed in it while they
// are measured; then the station returns to this language. A value that cannot be used
// keeps German and is named in Problems (German, for the status line and the log).

#include <QString>
#include <QStringList>

class TIniFile;

struct LanguageSettings {
    QString Station = QStringLiteral("de");
    QStringList Problems;

    static LanguageSettings Read(const TIniFile &ini);
};

namespace LanguageKeys {
inline const QString Sprache = QStringLiteral("Sprache");
inline const QString Station = QStringLiteral("Station");
}  // namespace LanguageKeys
