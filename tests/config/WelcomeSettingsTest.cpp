// The welcome page's keys of Einstellungen.ini: the greeting and the site's logo.

#include "config/WelcomeSettings.h"
#include "platform/IniFile.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Without a [Willkommen] section the built-in greeting is used, and a site text replaces it. An
// empty Text key gives an empty greeting, with section and key found in any case. A relative logo
// is resolved to the file beside Einstellungen.ini, and an absolute one is kept. A missing file or
// one that is not an image leaves Logo empty and names exactly one problem.
TEST(WelcomeSettings, TheGreetingOfTodayUnlessTheSiteGivesItsOwnAndALogoThatIsAPicture)
{
    QTemporaryDir dir;
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(QDir(dir.path()).filePath(QStringLiteral("logo.png"))));
    // A file with text bytes under the logo's directory, used to show that an existing file must
    // also decode as an image.
    QFile notAPicture(QDir(dir.path()).filePath(QStringLiteral("logo.txt")));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("kein Bild");
    notAPicture.close();
    const QString logoPath = QDir(dir.path()).filePath(QStringLiteral("logo.png"));

    struct Case {
        QString ini;
        QString text;
        QString logo;
        const char *problem;  // a part of the one problem named; empty for none
    };
    const Case cases[] = {
        {QStringLiteral("[Personenerdung]\nCOM=1\n"), QStringLiteral("Herzlich Willkommen bei der Kestrovan AG"), QString(), ""},
        {QStringLiteral("[Willkommen]\nText=Willkommen bei der Muster GmbH, Werk Süd\n"),
         QStringLiteral("Willkommen bei der Muster GmbH, Werk Süd"), QString(), ""},
        {QStringLiteral("[willkommen]\ntext=\n"), QString(), QString(), ""},
        {QStringLiteral("[Willkommen]\nLogo=logo.png\n"), QStringLiteral("Herzlich Willkommen bei der Kestrovan AG"), logoPath, ""},
        {QStringLiteral("[Willkommen]\nLogo=%1\n").arg(logoPath), QStringLiteral("Herzlich Willkommen bei der Kestrovan AG"), logoPath, ""},
        {QStringLiteral("[Willkommen]\nLogo=fehlt.png\n"), QStringLiteral("Herzlich Willkommen bei der Kestrovan AG"), QString(),
         "[Willkommen] Logo: die Datei"},
        {QStringLiteral("[Willkommen]\nLogo=logo.txt\n"), QStringLiteral("Herzlich Willkommen bei der Kestrovan AG"), QString(),
         "ist kein lesbares Bild"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        // Every case writes the same path again, with Truncate, so no earlier case's keys remain.
        const QString path = QDir(dir.path()).filePath(QStringLiteral("Einstellungen.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.ini.toUtf8());
        file.close();
        // TIniFile reads from disk here, unlike FromBytes, because relative logo names are looked
        // up next to the file.
        const WelcomeSettings s = WelcomeSettings::Read(TIniFile(path));
        EXPECT_EQ(s.Text, c.text);
        EXPECT_EQ(s.Logo, c.logo);
        // A non-empty problem string means exactly one problem containing it is expected.
        if (*c.problem) {
            ASSERT_EQ(s.Problems.size(), 1) << s.Problems.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(s.Problems.first().contains(QString::fromUtf8(c.problem))) << s.Problems.first().toStdString();
        } else {
            EXPECT_TRUE(s.Problems.isEmpty()) << s.Problems.join(QLatin1Char('|')).toStdString();
        }
    }
}
