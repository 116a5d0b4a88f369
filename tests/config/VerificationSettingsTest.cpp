// The tester check's keys of Einstellungen.ini ([Pruefgeraet]) as the station reads them,
// and as the settings writer writes and checks them; resistances as people write them.

#include "config/Resistance.h"
#include "config/VerificationSettings.h"
#include "config/uFDM.h"
#include "platform/IniFile.h"
#include "tests/support/QtPrinting.h"
#include "tools/einstellungen/SettingsWriter.h"
#include "tools/einstellungen/VerificationOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Parses the text from memory via TIniFile::FromBytes as UTF-8; no file is written.
VerificationSettings readText(const QString &text)
{
    return VerificationSettings::Read(TIniFile::FromBytes(text.toUtf8()));
}

// refusals collects the writer's messages for options it will not write; asked holds the settings
// built from the options.
struct Written {
    QStringList refusals;
    VerificationSettings asked;
};

// QCommandLineParser takes the first argument as the program name, so one is put in front of the
// options. A parse failure shows the parser's error text.
Written fromOptions(const QStringList &options)
{
    QCommandLineParser parser;
    AddVerificationOptions(parser);
    EXPECT_TRUE(parser.parse(QStringList{QStringLiteral("schwellwacht-einstellungen")} + options)) << parser.errorText().toStdString();
    Written w;
    w.asked = VerificationFromOptions(parser, w.refusals);
    return w;
}

}  // namespace

// Accepted are plain numbers, exponents with a point or a comma, a k or M prefix with or without a
// space, and Ω or Ohm in any case. Rejected are the tester's overflow text, empty text, zero,
// negatives, a bare prefix, the word "Mio" and inf. A leading space is tolerated.
TEST(Resistance, ReadsTheTestersNotationAndWhatPeopleWrite)
{
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"750000", 750e3},        {"7.5E5", 750e3},      {" 7.5E5", 750e3},     {"750k", 750e3},
        {"750 kΩ", 750e3},        {"750 KOhm", 750e3},   {"35M", 35e6},         {"35 MΩ", 35e6},
        {"3,5E7", 35e6},          {"1,2M", 1.2e6},       {"100 Ω", 100.0},      {"OVR", std::nullopt},
        {"", std::nullopt},       {"0", std::nullopt},   {"-5k", std::nullopt}, {"k", std::nullopt},
        {"12 Mio", std::nullopt}, {"inf", std::nullopt},
    };
    for (const auto &[text, ohms] : cases) {
        SCOPED_TRACE(text);
        const std::optional<double> read = Resistance::ParseOhms(QString::fromUtf8(text));
        // ASSERT, so *read is never taken from an empty optional.
        ASSERT_EQ(read.has_value(), ohms.has_value());
        if (ohms) {
            EXPECT_DOUBLE_EQ(*read, *ohms);
        }
    }
    EXPECT_EQ(Resistance::Text(750e3), QStringLiteral("750 kΩ"));
    EXPECT_EQ(Resistance::Text(35e6), QStringLiteral("35 MΩ"));
    // Text writes a decimal comma and no trailing zeros.
    EXPECT_EQ(Resistance::Text(1.25e6), QStringLiteral("1,25 MΩ"));
    EXPECT_EQ(Resistance::Text(470), QStringLiteral("470 Ω"));
}

TEST(VerificationSettings, OffUntilSomebodyIsNamedAndOffAgainForAValueThatCannotBeRead)
{
    // Without a [Pruefgeraet] section the check is off and nothing counts as a problem.
    const VerificationSettings none = readText(QStringLiteral("[Personenerdung]\r\nCOM=1\r\n"));
    EXPECT_FALSE(none.Enabled());
    EXPECT_TRUE(none.Problems.isEmpty());

    const VerificationSettings full = readText(
        QStringLiteral("[Pruefgeraet]\r\nPruefer= 4711 ,4712,,\r\nSollwert_Schuhe=1M\r\nToleranz_Schuhe=5\r\nSollwert_Armband=3.5E7\r\n"
                       "Toleranz_Armband=2,5\r\nIntervall_Tage=7\r\n"));
    EXPECT_TRUE(full.Enabled());
    // Spaces around names are trimmed and empty entries from repeated or trailing commas are
    // dropped.
    EXPECT_EQ(full.Pruefer, (QStringList{QStringLiteral("4711"), QStringLiteral("4712")}));
    // MayVerify trims its argument but compares whole names: a prefix such as "471" is refused,
    // and so is an empty name.
    EXPECT_TRUE(full.MayVerify(QStringLiteral(" 4712 ")));
    EXPECT_FALSE(full.MayVerify(QStringLiteral("471")));
    EXPECT_FALSE(full.MayVerify(QString()));
    EXPECT_DOUBLE_EQ(full.SollSchuheOhm, 1e6);
    EXPECT_DOUBLE_EQ(full.ToleranzSchuhe, 5);
    EXPECT_DOUBLE_EQ(full.SollArmbandOhm, 35e6);
    // The tolerance accepts a decimal comma, as the resistances do.
    EXPECT_DOUBLE_EQ(full.ToleranzArmband, 2.5);
    EXPECT_EQ(full.IntervallTage, 7);

    // Only the names: the usual references.
    const VerificationSettings defaults = readText(QStringLiteral("[Pruefgeraet]\r\nPruefer=4711\r\n"));
    EXPECT_DOUBLE_EQ(defaults.SollSchuheOhm, 750e3);
    EXPECT_DOUBLE_EQ(defaults.SollArmbandOhm, 35e6);
    EXPECT_EQ(defaults.IntervallTage, 30);

    // An unreadable resistance, tolerances of 100 and 0, and an interval of 0 are each refused.
    // Each problem text begins with the section and key.
    const std::pair<const char *, const char *> broken[] = {
        {"Sollwert_Schuhe=viel", "[Pruefgeraet] Sollwert_Schuhe: „viel“ ist kein Widerstand"},
        {"Toleranz_Armband=100", "[Pruefgeraet] Toleranz_Armband"},
        {"Toleranz_Schuhe=0", "[Pruefgeraet] Toleranz_Schuhe"},
        {"Intervall_Tage=0", "[Pruefgeraet] Intervall_Tage"},
    };
    for (const auto &[line, problem] : broken) {
        SCOPED_TRACE(line);
        // Every broken line comes with a named tester, so the check being off can only be caused
        // by that line.
        const VerificationSettings s = readText(QStringLiteral("[Pruefgeraet]\r\nPruefer=4711\r\n%1\r\n").arg(QString::fromUtf8(line)));
        EXPECT_FALSE(s.Enabled()) << "nobody checks against a value the station could not read";
        ASSERT_EQ(s.Problems.size(), 1);
        EXPECT_TRUE(s.Problems.at(0).startsWith(QString::fromUtf8(problem))) << s.Problems.at(0).toStdString();
    }
}

TEST(VerificationSettings, TheWriterWritesWhatTheStationReadsBackAndRefusesTheRest)
{
    // --sollwert-schuhe is left out on purpose, so reading back must give its default of 750 kΩ.
    const Written w =
        fromOptions({QStringLiteral("--pruefer"), QStringLiteral("4711,4712"), QStringLiteral("--sollwert-armband"), QStringLiteral("40M"),
                     QStringLiteral("--toleranz-schuhe"), QStringLiteral("7.5"), QStringLiteral("--intervall-tage"), QStringLiteral("14")});
    ASSERT_TRUE(w.refusals.isEmpty()) << w.refusals.join(QLatin1Char('|')).toStdString();

    QTemporaryDir dir;
    StationSettings settings;
    settings.user = QStringLiteral("station");
    settings.password = QStringLiteral("geheim");
    settings.host = QStringLiteral("db.local");
    settings.database = QStringLiteral("schwellwacht");
    settings.pruefgeraet = w.asked;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Einstellungen.ini"));
    WriteSettingsFile(path, settings);

    TFDM fdm;
    fdm.SettingsPath = path;
    // The flag is global and gates reading; it is cleared before PrepareConnection so the file is
    // really read, and cleared again afterwards.
    bEinstellungen_gelesen = false;
    ASSERT_TRUE(fdm.PrepareConnection());
    bEinstellungen_gelesen = false;
    EXPECT_EQ(fdm.Pruefgeraet.Pruefer, (QStringList{QStringLiteral("4711"), QStringLiteral("4712")}));
    EXPECT_DOUBLE_EQ(fdm.Pruefgeraet.SollArmbandOhm, 40e6);
    EXPECT_DOUBLE_EQ(fdm.Pruefgeraet.SollSchuheOhm, 750e3);
    EXPECT_DOUBLE_EQ(fdm.Pruefgeraet.ToleranzSchuhe, 7.5);
    EXPECT_EQ(fdm.Pruefgeraet.IntervallTage, 14);
    // The writer's own checks of the tester keys and of the whole file must find nothing against
    // what it wrote.
    EXPECT_TRUE(CheckVerificationKeys(path).isEmpty());
    for (const SettingsFile::Problem &problem : CheckSettingsFile(path))
        EXPECT_FALSE(problem.fatal) << SettingsFile::Describe(problem).toStdString();

    // Refused are a reference without a tester, "1 Mio" (which ParseOhms does not read), a tester
    // name with a line break that would start a new section line, and quotes the station would
    // read differently.
    const std::pair<QStringList, const char *> refused[] = {
        {{QStringLiteral("--sollwert-schuhe"), QStringLiteral("1M")}, "--pruefer fehlt"},
        {{QStringLiteral("--pruefer"), QStringLiteral("4711"), QStringLiteral("--sollwert-schuhe"), QStringLiteral("1 Mio")},
         "[Pruefgeraet] Sollwert_Schuhe"},
        {{QStringLiteral("--pruefer"), QStringLiteral("4711\n[DB_Server]")}, "--pruefer enthält einen Zeilenumbruch"},
        {{QStringLiteral("--pruefer"), QStringLiteral("\"4711\"")}, "--pruefer würde von der Station anders gelesen"},
    };
    for (const auto &[options, refusal] : refused) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        const Written r = fromOptions(options);
        EXPECT_TRUE(r.refusals.join(QLatin1Char('|')).contains(QString::fromUtf8(refusal)))
            << r.refusals.join(QLatin1Char('|')).toStdString();
    }
    // Without the options the file has no section for it.
    EXPECT_TRUE(fromOptions({}).refusals.isEmpty());
    // A default VerificationSettings names no tester, and the writer then leaves the section out
    // altogether.
    settings.pruefgeraet = VerificationSettings();
    WriteSettingsFile(path, settings);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("[Pruefgeraet]")));
}
