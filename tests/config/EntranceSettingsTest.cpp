// The entrance keys of Einstellungen.ini as the station reads them, and as the settings
// writer writes and checks them.

#include "config/EntranceSettings.h"
#include "config/uFDM.h"
#include "platform/IniFile.h"
#include "tests/support/QtPrinting.h"
#include "tools/einstellungen/EntranceOptions.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes text as UTF-8 into an Einstellungen.ini in a fresh temporary directory and has
// EntranceSettings::Read parse it, so each case is read from a real file rather than from memory.
// The directory and file are removed when dir goes out of scope, after Read has returned its
// value.
EntranceSettings readText(const QString &text)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Einstellungen.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    file.close();
    // The file has been written and closed before this point, so TIniFile sees the whole text
    // rather than an empty or partly flushed file.
    return EntranceSettings::Read(TIniFile(path));
}

}  // namespace

// Each row is an ini text and the values it must yield. Rows that give no usable door keep the
// door defaults of port 502, coil 0, pulse 1000 ms and unit 1.
TEST(EntranceSettings, EachFeatureIsOffUnlessItsKeysSwitchItOn)
{
    // reader, hours, host, port, coil, pulse and unit are compared with Ausweisleser,
    // Gueltigkeit.Stunden and the Tuer fields, in that order.
    struct Case {
        const char *ini;
        bool reader;
        int hours;
        QString host;
        int port, coil, pulse, unit;
        const char *problem;  // a part of the one problem named; empty for none
    };
    // Rows expecting none also expect Enabled() to be false, through the check against Host below.
    const QString none;
    const QString local = QStringLiteral("10.0.0.7");
    const Case cases[] = {
        {"[Personenerdung]\nCOM=1\n", false, 0, none, 502, 0, 1000, 1, ""},
        {"[Personenerdung]\nAusweisleser=J\n", true, 0, none, 502, 0, 1000, 1, ""},
        {"[Personenerdung]\nausweisleser = j\n", true, 0, none, 502, 0, 1000, 1, ""},
        {"[Personenerdung]\nAusweisleser=N\n", false, 0, none, 502, 0, 1000, 1, ""},
        {"[Personenerdung]\nAusweisleser=\n", false, 0, none, 502, 0, 1000, 1, ""},
        {"[Personenerdung]\nAusweisleser=ja\n", false, 0, none, 502, 0, 1000, 1, "[Personenerdung] Ausweisleser: „ja“"},
        {"[Personenerdung]\nGueltigkeit_Stunden=12\n", false, 12, none, 502, 0, 1000, 1, ""},
        {"[Personenerdung]\nGueltigkeit_Stunden=1\n", false, 1, none, 502, 0, 1000, 1, ""},
        {"[Personenerdung]\nGueltigkeit_Stunden=168\n", false, 168, none, 502, 0, 1000, 1, ""},
        {"[Personenerdung]\nGueltigkeit_Stunden=0\n", false, 0, none, 502, 0, 1000, 1, "von 1 bis 168"},
        {"[Personenerdung]\nGueltigkeit_Stunden=169\n", false, 0, none, 502, 0, 1000, 1, "von 1 bis 168"},
        {"[Personenerdung]\nGueltigkeit_Stunden=8h\n", false, 0, none, 502, 0, 1000, 1, "„8h“"},
        {"[Tuer]\nHost=10.0.0.7\nSpule=4\n", false, 0, local, 502, 4, 1000, 1, ""},
        {"[Tuer]\nHost=10.0.0.7\nPort=1502\nSpule=0\nImpuls_ms=2500\nEinheit=255\n", false, 0, local, 1502, 0, 2500, 255, ""},
        {"[tuer]\nhost=10.0.0.7\nspule=1\n", false, 0, local, 502, 1, 1000, 1, ""},
        {"[Tuer]\nSpule=4\n", false, 0, none, 502, 0, 1000, 1, "[Tuer] Host fehlt"},
        {"[Tuer]\nHost=10.0.0.7\n", false, 0, none, 502, 0, 1000, 1, "[Tuer] Spule fehlt"},
        {"[Tuer]\nHost=10.0.0.7\nSpule=-1\n", false, 0, none, 502, 0, 1000, 1, "[Tuer] Spule: „-1“"},
        {"[Tuer]\nHost=10.0.0.7\nSpule=1\nPort=0\n", false, 0, none, 502, 0, 1000, 1, "[Tuer] Port: „0“"},
        {"[Tuer]\nHost=10.0.0.7\nSpule=1\nImpuls_ms=50\n", false, 0, none, 502, 0, 1000, 1, "[Tuer] Impuls_ms: „50“"},
        {"[Tuer]\nHost=10.0.0.7\nSpule=1\nEinheit=256\n", false, 0, none, 502, 0, 1000, 1, "[Tuer] Einheit: „256“"},
        {"[Tuer]\nHost=10.0.0.7 x\nSpule=1\n", false, 0, none, 502, 0, 1000, 1, "Leer- oder Steuerzeichen"},
        {"[Tuer]\n", false, 0, none, 502, 0, 1000, 1, ""},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE adds the ini text to every failure below, so a failing row can be found in
        // the table.
        SCOPED_TRACE(c.ini);
        const EntranceSettings s = readText(QString::fromUtf8(c.ini));
        EXPECT_EQ(s.Ausweisleser, c.reader);
        EXPECT_EQ(s.Gueltigkeit.Stunden, c.hours);
        EXPECT_EQ(s.Tuer.Host, c.host);
        // A door counts as on exactly when a Host survived reading.
        EXPECT_EQ(s.Tuer.Enabled(), !c.host.isEmpty());
        EXPECT_EQ(s.Tuer.Port, c.port);
        EXPECT_EQ(s.Tuer.Spule, c.coil);
        EXPECT_EQ(s.Tuer.ImpulsMs, c.pulse);
        EXPECT_EQ(s.Tuer.Einheit, c.unit);
        // An empty problem text means the row must read without any problem at all.
        if (*c.problem == '\0') {
            EXPECT_TRUE(s.Problems.isEmpty()) << s.Problems.join(QLatin1Char('|')).toStdString();
        } else {
            // ASSERT comes first so first() is never called on an empty list. A failure here ends
            // the whole test, and the later rows are left unchecked.
            ASSERT_EQ(s.Problems.size(), 1) << s.Problems.join(QLatin1Char('|')).toStdString();
            // Only part of the message is matched, so the wording around the quoted value can
            // change without breaking the row.
            EXPECT_TRUE(s.Problems.first().contains(QString::fromUtf8(c.problem))) << s.Problems.first().toStdString();
        }
    }
}

// The door on a valid pass is off unless asked for, and works only with a badge reader and
// a door; anything else leaves every person measuring as before.
TEST(EntranceSettings, TheDoorOnAValidPassIsOffUnlessReaderAndDoorAreThere)
{
    // The door opens on a valid pass only with Oeffnen_Bei_Gueltigkeit=J in either case,
    // Ausweisleser=J and a usable door. Without the key it stays off with no problem. A value
    // other than J or N, a missing reader or a missing door leaves it off and names the reason.
    const struct {
        const char *ini;
        bool on;
        const char *problem;
    } cases[] = {
        {"[Personenerdung]\nAusweisleser=J\n[Tuer]\nHost=10.0.0.7\nSpule=1\n", false, ""},
        {"[Personenerdung]\nAusweisleser=J\n[Tuer]\nHost=10.0.0.7\nSpule=1\nOeffnen_Bei_Gueltigkeit=J\n", true, ""},
        {"[Personenerdung]\nAusweisleser=J\n[tuer]\nhost=10.0.0.7\nspule=1\noeffnen_bei_gueltigkeit=j\n", true, ""},
        {"[Personenerdung]\nAusweisleser=J\n[Tuer]\nHost=10.0.0.7\nSpule=1\nOeffnen_Bei_Gueltigkeit=N\n", false, ""},
        {"[Personenerdung]\nAusweisleser=J\n[Tuer]\nHost=10.0.0.7\nSpule=1\nOeffnen_Bei_Gueltigkeit=immer\n", false,
         "[Tuer] Oeffnen_Bei_Gueltigkeit: „immer“"},
        {"[Tuer]\nHost=10.0.0.7\nSpule=1\nOeffnen_Bei_Gueltigkeit=J\n", false, "braucht den Ausweisleser"},
        {"[Personenerdung]\nAusweisleser=J\n[Tuer]\nOeffnen_Bei_Gueltigkeit=J\n", false, "braucht eine Tür"},
        {"[Personenerdung]\nAusweisleser=J\n[Tuer]\nHost=10.0.0.7\nOeffnen_Bei_Gueltigkeit=J\n", false, "[Tuer] Spule fehlt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        const EntranceSettings s = readText(QString::fromUtf8(c.ini));
        EXPECT_EQ(s.TuerBeiGueltigkeit, c.on);
        // Problems are joined and searched as a whole, so a row passes when any problem holds the
        // text, even if other problems are reported beside it.
        if (*c.problem == '\0')
            EXPECT_TRUE(s.Problems.isEmpty()) << s.Problems.join(QLatin1Char('|')).toStdString();
        else
            EXPECT_TRUE(s.Problems.join(QLatin1Char('|')).contains(QString::fromUtf8(c.problem)))
                << s.Problems.join(QLatin1Char('|')).toStdString();
    }
}

namespace {

// Outcome of one run of the writer's option parsing: the refusal messages, and the
// EntranceSettings built from the options.
struct Written {
    QStringList refusals;
    EntranceSettings asked;
};

// Parses options as the settings writer would, with only the entrance options registered, and
// returns what EntranceFromOptions built and refused.
Written fromOptions(const QStringList &options)
{
    QCommandLineParser parser;
    AddEntranceOptions(parser);
    // QCommandLineParser::parse takes the first element as the program name, so a name is put in
    // front. EXPECT is used here because gtest's ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(parser.parse(QStringList{QStringLiteral("schwellwacht-einstellungen")} + options)) << parser.errorText().toStdString();
    Written w;
    // EntranceFromOptions appends refusals to w.refusals rather than failing, so callers check
    // that list before trusting w.asked.
    w.asked = EntranceFromOptions(parser, w.refusals);
    return w;
}

}  // namespace

// Round trip: options go through the writer into a full Einstellungen.ini, and the station reads
// it with PrepareConnection. The values read must equal those asked for, and the file's other
// checks must still pass.
TEST(EntranceSettings, TheWriterWritesWhatTheStationReadsBack)
{
    const Written w = fromOptions({QStringLiteral("--ausweisleser"), QStringLiteral("J"), QStringLiteral("--gueltigkeit-stunden"),
                                   QStringLiteral("24"), QStringLiteral("--tuer-host"), QStringLiteral("relais.lager.local"),
                                   QStringLiteral("--tuer-spule"), QStringLiteral("3"), QStringLiteral("--tuer-impuls-ms"),
                                   QStringLiteral("1500"), QStringLiteral("--tuer-bei-gueltigkeit"), QStringLiteral("J")});
    // With any refusal, w.asked would not match the options, so the round trip stops here.
    ASSERT_TRUE(w.refusals.isEmpty()) << w.refusals.join(QLatin1Char('|')).toStdString();

    QTemporaryDir dir;
    // The database keys are filled so that the written file is a complete station file; only
    // entrance comes from the options.
    StationSettings settings;
    settings.user = QStringLiteral("station");
    settings.password = QStringLiteral("geheim");
    settings.host = QStringLiteral("db.local");
    settings.database = QStringLiteral("schwellwacht");
    settings.entrance = w.asked;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Einstellungen.ini"));
    WriteSettingsFile(path, settings);

    // The station's own reading: the entrance keys, and the rest of the file as before.
    TFDM fdm;
    fdm.SettingsPath = path;
    // bEinstellungen_gelesen is not part of fdm and outlives this test. It is cleared before
    // PrepareConnection and again after it, so the test starts and ends with the same value.
    bEinstellungen_gelesen = false;
    ASSERT_TRUE(fdm.PrepareConnection());
    bEinstellungen_gelesen = false;
    EXPECT_TRUE(fdm.Entrance.Ausweisleser);
    EXPECT_EQ(fdm.Entrance.Gueltigkeit.Stunden, 24);
    EXPECT_EQ(fdm.Entrance.Tuer.Host, QStringLiteral("relais.lager.local"));
    // Port was never given, so the default 502 must come back.
    EXPECT_EQ(fdm.Entrance.Tuer.Port, 502);
    EXPECT_EQ(fdm.Entrance.Tuer.Spule, 3);
    EXPECT_EQ(fdm.Entrance.Tuer.ImpulsMs, 1500);
    EXPECT_TRUE(fdm.Entrance.TuerBeiGueltigkeit);
    EXPECT_TRUE(fdm.Entrance.Problems.isEmpty());
    // COM_Port still reads 1, so the entrance keys have left the rest of the file readable.
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("1"));
    // Problems that CheckSettingsFile marks non-fatal are allowed; only fatal ones fail the test.
    for (const SettingsFile::Problem &problem : CheckSettingsFile(path))
        EXPECT_FALSE(problem.fatal) << SettingsFile::Describe(problem).toStdString();
    // The separate entrance check must agree with the station's reading and find nothing.
    EXPECT_TRUE(CheckEntranceKeys(path).isEmpty());

    // Without the options the file has no entrance keys at all.
    settings.entrance = EntranceSettings();
    WriteSettingsFile(path, settings);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Each name is searched as a plain substring, so [Tuer] checks that the section header itself
    // is gone.
    for (const char *key : {"Ausweisleser", "Gueltigkeit_Stunden", "[Tuer]", "Oeffnen_Bei_Gueltigkeit"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(key))) << key;
}

TEST(EntranceSettings, TheWriterRefusesWhatTheStationCouldNotUse)
{
    // Each row gives options and part of the refusal they must bring. Hours 0 and 200, port 70000
    // and a pulse of 99999 ms are refused. A door needs both --tuer-host and --tuer-spule. A
    // newline in --tuer-host is refused, because it would put the text after it, here a section
    // header, on a line of its own in the file.
    const std::pair<QStringList, const char *> cases[] = {
        {{QStringLiteral("--ausweisleser"), QStringLiteral("ja")}, "--ausweisleser muss J oder N sein"},
        {{QStringLiteral("--gueltigkeit-stunden"), QStringLiteral("0")}, "Gueltigkeit_Stunden"},
        {{QStringLiteral("--gueltigkeit-stunden"), QStringLiteral("200")}, "von 1 bis 168"},
        {{QStringLiteral("--tuer-spule"), QStringLiteral("1")}, "[Tuer] Host fehlt"},
        {{QStringLiteral("--tuer-host"), QStringLiteral("10.0.0.7")}, "[Tuer] Spule fehlt"},
        {{QStringLiteral("--tuer-host"), QStringLiteral("10.0.0.7"), QStringLiteral("--tuer-spule"), QStringLiteral("1"),
          QStringLiteral("--tuer-port"), QStringLiteral("70000")},
         "[Tuer] Port"},
        {{QStringLiteral("--tuer-host"), QStringLiteral("10.0.0.7"), QStringLiteral("--tuer-spule"), QStringLiteral("1"),
          QStringLiteral("--tuer-impuls-ms"), QStringLiteral("99999")},
         "[Tuer] Impuls_ms"},
        {{QStringLiteral("--tuer-host"), QStringLiteral("10.0.0.7\n[DB_Server]"), QStringLiteral("--tuer-spule"), QStringLiteral("1")},
         "--tuer-host enthält einen Zeilenumbruch"},
        {{QStringLiteral("--tuer-bei-gueltigkeit"), QStringLiteral("immer")}, "--tuer-bei-gueltigkeit muss J oder N sein"},
        // The door on a valid pass needs a badge to know who it is and a door to open.
        {{QStringLiteral("--tuer-host"), QStringLiteral("10.0.0.7"), QStringLiteral("--tuer-spule"), QStringLiteral("1"),
          QStringLiteral("--tuer-bei-gueltigkeit"), QStringLiteral("J")},
         "braucht den Ausweisleser"},
        {{QStringLiteral("--ausweisleser"), QStringLiteral("J"), QStringLiteral("--tuer-bei-gueltigkeit"), QStringLiteral("J")},
         "braucht eine Tür"},
    };
    for (const auto &[options, refusal] : cases) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        const Written w = fromOptions(options);
        // ASSERT ends the test on the first row that is not refused at all, before its text is
        // searched.
        ASSERT_FALSE(w.refusals.isEmpty());
        EXPECT_TRUE(w.refusals.join(QLatin1Char('|')).contains(QString::fromUtf8(refusal)))
            << w.refusals.join(QLatin1Char('|')).toStdString();
    }
    // No options at all is a valid request and leaves every entrance feature off.
    EXPECT_TRUE(fromOptions({}).refusals.isEmpty());
}

// The check reads a hand-written file with CRLF line ends and reports each unusable entrance key:
// a non-numeric hours value, and a door with Host but no Spule. Exactly two problems are expected,
// the hours one first.
TEST(EntranceSettings, TheCheckNamesAnEntranceKeyTheStationCannotUse)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Einstellungen.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Personenerdung]\r\nCOM=1\r\nGueltigkeit_Stunden=zwoelf\r\n\r\n[Tuer]\r\nHost=10.0.0.7\r\n");
    file.close();
    const QStringList problems = CheckEntranceKeys(path);
    ASSERT_EQ(problems.size(), 2) << problems.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(problems.at(0).startsWith(QStringLiteral("[Personenerdung] Gueltigkeit_Stunden: „zwoelf“")));
    EXPECT_TRUE(problems.at(1).startsWith(QStringLiteral("[Tuer] Spule fehlt")));
}

// Shift round trip. Start times may be given unordered, with spaces and one-digit hours, and come
// back sorted as hh:mm, so 22:00, 6:00,14:00 reads as 06:00,14:00,22:00. Each department keeps its
// place and its own sorted times, including a name with a space and an umlaut.
TEST(EntranceSettings, TheWriterWritesTheShiftsTheStationReadsBack)
{
    const Written w =
        fromOptions({QStringLiteral("--gueltigkeit"), QStringLiteral("Schicht"), QStringLiteral("--schichtbeginn"),
                     QStringLiteral("22:00, 6:00,14:00"), QStringLiteral("--schichtbeginn-abteilung"), QStringLiteral("Lager=19:00,07:00"),
                     QStringLiteral("--schichtbeginn-abteilung"), QStringLiteral("Wareneingang Süd=05:30,13:30,21:30")});
    ASSERT_TRUE(w.refusals.isEmpty()) << w.refusals.join(QLatin1Char('|')).toStdString();

    QTemporaryDir dir;
    StationSettings settings;
    settings.user = QStringLiteral("station");
    settings.password = QStringLiteral("geheim");
    settings.host = QStringLiteral("db.local");
    settings.database = QStringLiteral("schwellwacht");
    settings.entrance = w.asked;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Einstellungen.ini"));
    WriteSettingsFile(path, settings);

    TFDM fdm;
    fdm.SettingsPath = path;
    bEinstellungen_gelesen = false;
    ASSERT_TRUE(fdm.PrepareConnection());
    // Cleared again for the same reason as in the round trip above.
    bEinstellungen_gelesen = false;
    const ValiditySettings &read = fdm.Entrance.Gueltigkeit;
    EXPECT_TRUE(fdm.Entrance.Problems.isEmpty()) << fdm.Entrance.Problems.join(QLatin1Char('|')).toStdString();
    // Shifts leave the hour-based validity at 0.
    EXPECT_EQ(read.Stunden, 0);
    // StartsText joins the read times with commas, so this compares the whole normalised list at
    // once.
    EXPECT_EQ(ValiditySettings::StartsText(read.Schichtbeginn), QStringLiteral("06:00,14:00,22:00"));
    ASSERT_EQ(read.Abteilungen.size(), 2);
    EXPECT_EQ(read.Abteilungen.at(0).Abteilung, QStringLiteral("Lager"));
    EXPECT_EQ(ValiditySettings::StartsText(read.Abteilungen.at(0).Schichtbeginn), QStringLiteral("07:00,19:00"));
    EXPECT_EQ(read.Abteilungen.at(1).Abteilung, QStringLiteral("Wareneingang Süd"));
    EXPECT_EQ(ValiditySettings::StartsText(read.Abteilungen.at(1).Schichtbeginn), QStringLiteral("05:30,13:30,21:30"));
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("1"));
    for (const SettingsFile::Problem &problem : CheckSettingsFile(path))
        EXPECT_FALSE(problem.fatal) << SettingsFile::Describe(problem).toStdString();
    EXPECT_TRUE(CheckEntranceKeys(path).isEmpty()) << CheckEntranceKeys(path).join(QLatin1Char('|')).toStdString();

    // Without the options nothing of shifts is written.
    settings.entrance = EntranceSettings();
    WriteSettingsFile(path, settings);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Substring search, so Gueltigkeit also covers Gueltigkeit_Stunden and Schichtbeginn also
    // covers Schichtbeginn_Abteilungen.
    for (const char *key : {"Gueltigkeit", "Schichtbeginn"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(key))) << key;
}

TEST(EntranceSettings, TheWriterRefusesShiftsTheStationCouldNotUse)
{
    const QString schicht = QStringLiteral("Schicht");
    // Schicht needs start times, and start times or department times need Schicht; Tag with a
    // start time is refused. Each time must be hh:mm, and none may be empty or repeated. A
    // department needs a non-empty name. A name in brackets is refused, as is a newline, because
    // either could put a section header into the file. Shifts and --gueltigkeit-stunden cannot be
    // combined.
    const std::pair<QStringList, const char *> cases[] = {
        {{QStringLiteral("--gueltigkeit"), schicht}, "[Personenerdung] Schichtbeginn fehlt"},
        {{QStringLiteral("--gueltigkeit"), QStringLiteral("Tag"), QStringLiteral("--schichtbeginn"), QStringLiteral("06:00")},
         "ist nicht „Schicht“"},
        {{QStringLiteral("--gueltigkeit"), schicht, QStringLiteral("--schichtbeginn"), QStringLiteral("6 Uhr")},
         "„6 Uhr“ ist keine Uhrzeit hh:mm"},
        {{QStringLiteral("--gueltigkeit"), schicht, QStringLiteral("--schichtbeginn"), QStringLiteral("06:00,,14:00")},
         "eine Uhrzeit fehlt"},
        {{QStringLiteral("--gueltigkeit"), schicht, QStringLiteral("--schichtbeginn"), QStringLiteral("14:00,14:00")},
         "14:00 steht zweimal"},
        {{QStringLiteral("--schichtbeginn"), QStringLiteral("06:00")}, "wirkt nur mit Gueltigkeit=Schicht"},
        {{QStringLiteral("--schichtbeginn-abteilung"), QStringLiteral("Lager=07:00")},
         "[Schichtbeginn_Abteilungen] Lager wirkt nur mit Schichten"},
        {{QStringLiteral("--gueltigkeit"), schicht, QStringLiteral("--schichtbeginn"), QStringLiteral("06:00"),
          QStringLiteral("--schichtbeginn-abteilung"), QStringLiteral("Lager=7")},
         "[Schichtbeginn_Abteilungen] Lager: „7“ ist keine Uhrzeit"},
        {{QStringLiteral("--gueltigkeit"), schicht, QStringLiteral("--schichtbeginn"), QStringLiteral("06:00"),
          QStringLiteral("--schichtbeginn-abteilung"), QStringLiteral("=07:00")},
         "erwartet wird Abteilung=hh:mm"},
        {{QStringLiteral("--gueltigkeit"), schicht, QStringLiteral("--schichtbeginn"), QStringLiteral("06:00"),
          QStringLiteral("--schichtbeginn-abteilung"), QStringLiteral("[DB_Server]=07:00")},
         "erwartet wird Abteilung=hh:mm"},
        {{QStringLiteral("--gueltigkeit"), schicht, QStringLiteral("--schichtbeginn"), QStringLiteral("06:00\n[DB_Server]")},
         "--schichtbeginn enthält einen Zeilenumbruch"},
        {{QStringLiteral("--gueltigkeit"), schicht, QStringLiteral("--schichtbeginn"), QStringLiteral("06:00"),
          QStringLiteral("--gueltigkeit-stunden"), QStringLiteral("8")},
         "schließen einander aus"},
    };
    for (const auto &[options, refusal] : cases) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        const Written w = fromOptions(options);
        // As with the entrance refusals, a row that brings no refusal at all ends the test.
        ASSERT_FALSE(w.refusals.isEmpty());
        EXPECT_TRUE(w.refusals.join(QLatin1Char('|')).contains(QString::fromUtf8(refusal)))
            << w.refusals.join(QLatin1Char('|')).toStdString();
    }
}

// Besides the 25:00 start, the department section is named as needing shifts. A plan with one bad
// time therefore counts as no shift plan, rather than keeping 06:00 and 14:00.
TEST(EntranceSettings, TheCheckNamesAShiftPlanTheStationCannotUse)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Einstellungen.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[Personenerdung]\r\nCOM=1\r\nGueltigkeit=Schicht\r\nSchichtbeginn=06:00,14:00,25:00\r\n\r\n"
        "[Schichtbeginn_Abteilungen]\r\nLager=07:00,19:00\r\n");
    file.close();
    const QStringList problems = CheckEntranceKeys(path);
    ASSERT_EQ(problems.size(), 2) << problems.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(problems.at(0).startsWith(QStringLiteral("[Personenerdung] Schichtbeginn: „25:00“ ist keine Uhrzeit hh:mm")))
        << problems.at(0).toStdString();
    EXPECT_TRUE(problems.at(1).startsWith(QStringLiteral("[Schichtbeginn_Abteilungen] Lager wirkt nur mit Schichten")))
        << problems.at(1).toStdString();
}

TEST(EntranceSettings, ThePinIsAskedForOnlyWithPinJ)
{
    // PIN follows the reader's rule: only J in either case switches it on, and N or an empty value
    // leaves it off. Anything else leaves it off with one problem, and the full text of that
    // problem is compared.
    const std::tuple<const char *, bool, const char *> cases[] = {
        {"[Personenerdung]\nCOM=1\n", false, ""},
        {"[Personenerdung]\nPIN=J\n", true, ""},
        {"[Personenerdung]\npin = j\n", true, ""},
        {"[Personenerdung]\nPIN=N\n", false, ""},
        {"[Personenerdung]\nPIN=\n", false, ""},
        {"[Personenerdung]\nPIN=1234\n", false, "[Personenerdung] PIN: „1234“ ist weder J noch N; die PIN-Abfrage bleibt aus."},
    };
    for (const auto &[ini, on, problem] : cases) {
        SCOPED_TRACE(ini);
        const EntranceSettings s = readText(QString::fromUtf8(ini));
        EXPECT_EQ(s.PIN, on);
        // Problems is compared as a whole list, so the message must match exactly and nothing else
        // may be reported.
        EXPECT_EQ(s.Problems, *problem ? QStringList{QString::fromUtf8(problem)} : QStringList());
    }

    // The writer: --pin J is read back by the station; anything but J or N is refused.
    const Written on = fromOptions({QStringLiteral("--pin"), QStringLiteral("J")});
    ASSERT_TRUE(on.refusals.isEmpty()) << on.refusals.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(on.asked.PIN);
    // PIN on gives exactly one CRLF-ended line, PIN=J.
    EXPECT_EQ(EntranceTesterLines(on.asked), QStringLiteral("PIN=J\r\n"));
    EXPECT_TRUE(
        fromOptions({QStringLiteral("--pin"), QStringLiteral("ja")}).refusals.contains(QStringLiteral("--pin muss J oder N sein.")));
    // --pin N is accepted and writes nothing.
    EXPECT_TRUE(EntranceTesterLines(fromOptions({QStringLiteral("--pin"), QStringLiteral("N")}).asked).isEmpty());
}
