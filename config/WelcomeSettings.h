#pragma once
// What the welcome page says to everyone at the door, from Einstellungen.ini; without the
// section it shows what it always showed:
//
//   [Willkommen]  Text=…   the greeting (one line; default "Herzlich Willkommen bei der
//                          Kestrovan AG")
//                 Logo=…   a picture file (PNG, JPEG or SVG) of the site, shown above the
//                          greeting; a relative path is taken from the settings file's folder
//
// Stations from before these keys ignore the section. A logo that cannot be read is left
// out and named in Problems (German, for the status line, the log and the writer's check).

#include <QString>
#include <QStringList>

class TIniFile;

struct WelcomeSettings {
    static const QString DefaultText;

    QString Text = DefaultText;
    QString Logo;  // the picture's full path; empty: no logo
    QStringList Problems;

    static WelcomeSettings Read(const TIniFile &ini);
};

namespace WelcomeKeys {
inline const QString Willkommen = QStringLiteral("Willkommen");
inline const QString Text = QStringLiteral("Text");
inline const QString Logo = QStringLiteral("Logo");
}  // namespace WelcomeKeys
