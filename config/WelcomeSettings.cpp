/*
 * Reads the Willkommen section. The greeting replaces the default whenever its key is present,
 * even when empty. A logo path is resolved against the settings file's folder and is kept only if
 * it names an existing file that QImageReader can read; otherwise Logo stays empty and the reason
 * goes into Problems.
 */
#include "config/WelcomeSettings.h"

#include "config/IniValues.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

const QString WelcomeSettings::DefaultText = QStringLiteral("Herzlich Willkommen bei der Kestrovan AG");

WelcomeSettings WelcomeSettings::Read(const TIniFile &ini)
{
    using namespace IniValues;
    using WelcomeKeys::Willkommen;
    WelcomeSettings s;
    // An empty greeting is a site's choice too: the page then shows the logo and the sign.
    if (const std::optional<QString> text = ValueOf(ini, Willkommen, WelcomeKeys::Text))
        s.Text = *text;
    const std::optional<QString> logo = ValueOf(ini, Willkommen, WelcomeKeys::Logo);
    if (!logo || logo->isEmpty())
        return s;
    QString path = *logo;
    // Logo=logo.png in /station/Einstellungen.ini gives /station/logo.png; without a file name the
    // path stays relative to the working directory.
    if (QFileInfo(path).isRelative() && !ini.FileName().isEmpty())
        path = QFileInfo(ini.FileName()).absoluteDir().filePath(path);
    QImageReader reader(path);
    // Existence is tested first so that a missing file gets its own message, and canRead then
    // tests whether the content can be read as an image.
    if (!QFileInfo(path).isFile())
        s.Problems << QStringLiteral("%1: die Datei „%2“ gibt es nicht; die Willkommensseite zeigt kein Logo.")
                          .arg(Where(Willkommen, WelcomeKeys::Logo), path);
    else if (!reader.canRead())
        s.Problems << QStringLiteral("%1: „%2“ ist kein lesbares Bild (PNG, JPEG oder SVG); die Willkommensseite zeigt kein Logo.")
                          .arg(Where(Willkommen, WelcomeKeys::Logo), path);
    else
        s.Logo = path;
    return s;
}
