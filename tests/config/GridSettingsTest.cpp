// The grid's keys of Einstellungen.ini: the reload interval and the photo store's size.

#include "config/GridSettings.h"
#include "platform/IniFile.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(GridSettings, DefaultsUnlessAKeyNamesAUsableValue)
{
    // One ini text per row, with the reload interval in ms and the photo store size in MB it must
    // give.
    struct Case {
        const char *ini;
        int reloadMs;
        int storeMB;
        const char *problem;  // a part of the one problem named; empty for none
    };
    // Unset or empty keys keep the defaults of 5000 ms and 200 MB. Aktualisierung_ms must be a
    // whole number from 200 to 3600000, and Speicher_MB one from 0 to 100000. Anything else, such
    // as 199, 5s or -1, is reported once, and that key falls back to its default.
    const Case cases[] = {
        {"[Personenerdung]\nCOM=1\n", 5000, 200, ""},
        {"[Personenerdung]\nAktualisierung_ms=200\n", 200, 200, ""},
        {"[personenerdung]\naktualisierung_ms = 3600000\n", 3600000, 200, ""},
        {"[Personenerdung]\nAktualisierung_ms=\n", 5000, 200, ""},
        {"[Personenerdung]\nAktualisierung_ms=199\n", 5000, 200,
         "[Personenerdung] Aktualisierung_ms: „199“ ist keine ganze Zahl von 200 bis 3600000"},
        {"[Personenerdung]\nAktualisierung_ms=5s\n", 5000, 200, "„5s“"},
        {"[Fotos]\nSpeicher_MB=0\n", 5000, 0, ""},
        {"[Fotos]\nSpeicher_MB=1024\n", 5000, 1024, ""},
        {"[Fotos]\nSpeicher_MB=-1\n", 5000, 200, "[Fotos] Speicher_MB: „-1“ ist keine ganze Zahl von 0 bis 100000"},
        {"[Fotos]\nSpeicher_MB=100001\n", 5000, 200, "von 0 bis 100000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        // Each row gets a fresh temporary directory, which is removed when it goes out of scope at
        // the end of the iteration.
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("Einstellungen.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.ini);
        file.close();
        const GridSettings s = GridSettings::Read(TIniFile(path));
        EXPECT_EQ(s.AktualisierungMs, c.reloadMs);
        EXPECT_EQ(s.SpeicherMB, c.storeMB);
        // The qint64 cast keeps the product from overflowing int: the largest size, 100000 MB,
        // gives 104857600000 bytes.
        EXPECT_EQ(s.PhotoStoreBytes(), qint64(c.storeMB) * 1024 * 1024);
        if (*c.problem) {
            ASSERT_EQ(s.Problems.size(), 1) << s.Problems.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(s.Problems.first().contains(QString::fromUtf8(c.problem))) << s.Problems.first().toStdString();
        } else {
            EXPECT_TRUE(s.Problems.isEmpty()) << s.Problems.join(QLatin1Char('|')).toStdString();
        }
    }
}
