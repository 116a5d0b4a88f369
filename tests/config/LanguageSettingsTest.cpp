// The site's language in Einstellungen.ini and the codes of the station's languages.

#include "config/LanguageSettings.h"
#include "platform/IniFile.h"
#include "platform/Languages.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

TEST(LanguageSettings, GermanUnlessTheSectionNamesALanguageTheStationSpeaks)
{
    // An unset or empty Station gives de with no problem. A code matches in any case with spaces
    // trimmed, so TR reads as tr. Anything else, including a native name like Polski, is reported
    // and falls back to de.
    const struct {
        const char *ini;
        const char *language;
        const char *problem;  // the one problem named; empty for none
    } cases[] = {
        {"[Personenerdung]\nCOM=1\n", "de", ""},
        {"[Sprache]\nStation=pl\n", "pl", ""},
        {"[sprache]\nstation = TR \n", "tr", ""},
        {"[Sprache]\nStation=en\n", "en", ""},
        {"[Sprache]\nStation=\n", "de", ""},
        {"[Sprache]\nStation=fr\n", "de",
         "[Sprache] Station: „fr“ ist keine Sprache der Station (de, en, pl, tr); die Station spricht Deutsch."},
        {"[Sprache]\nStation=Polski\n", "de", "[Sprache] Station: „Polski“ ist keine Sprache der Station"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        // FromBytes parses the text in memory, so no file is written for these rows.
        const LanguageSettings s = LanguageSettings::Read(TIniFile::FromBytes(c.ini));
        EXPECT_EQ(s.Station, QString::fromLatin1(c.language));
        if (*c.problem) {
            ASSERT_EQ(s.Problems.size(), 1);
            // Only the opening of the message is compared, so text after it may change.
            EXPECT_TRUE(s.Problems.first().startsWith(QString::fromUtf8(c.problem))) << s.Problems.first().toStdString();
        } else {
            EXPECT_TRUE(s.Problems.isEmpty()) << s.Problems.join(QLatin1Char('|')).toStdString();
        }
    }
}

// Normalise gives the trimmed, lower-case code for a language of the station, an empty string for
// blank input, and no value for anything unknown. This lets blank input be told apart from an
// unknown code.
TEST(Languages, CodesAsPeopleWriteThem)
{
    EXPECT_EQ(Languages::Normalise(QStringLiteral(" PL ")), QStringLiteral("pl"));
    EXPECT_EQ(Languages::Normalise(QString()), QString());
    EXPECT_EQ(Languages::Normalise(QStringLiteral("  ")), QString());
    EXPECT_EQ(Languages::Normalise(QStringLiteral("fr")), std::nullopt);
    EXPECT_EQ(Languages::Normalise(QStringLiteral("Deutsch")), std::nullopt);
    // All() must list the native names in exactly this order.
    QStringList native;
    for (const Languages::Language &language : Languages::All())
        native << language.NativeName;
    EXPECT_EQ(native,
              (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Polski"), QStringLiteral("Türkçe")}));
}
