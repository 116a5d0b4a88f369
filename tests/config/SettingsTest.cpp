/*
 * Tests how the station reads Einstellungen.ini and how the writer's check judges the same file.
 * Each fixture test writes a sound file with WriteSettingsFile, optionally edits its text, and
 * then reads it through TFDMTestAccess::Read. It then compares the return value, the global flag
 * bEinstellungen_gelesen, the message boxes recorded by Boxes() and the fields of TFDM. The flag
 * and the box recorder are shared global state, so the fixture and the loops reset both before
 * every read. The last two tests check the digest rule on its own, against fixed answers.
 */
#include "config/BuildSettings.h"
#include "config/SettingsFile.h"
#include "config/uFDM.h"
#include "platform/IniFile.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/RecordingPresenter.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <functional>

// Calls Einstellungen_lesen directly and passes its result through, so a test can read the file
// without going through MitDB_Verbinden.
struct TFDMTestAccess {
    static bool Read(TFDM &fdm) { return fdm.Einstellungen_lesen(); }
};

namespace {

// The box the station shows when reading fails; in the cases below it always goes with a false
// result.
const QString M1 = QStringLiteral(
    "Fehler beim einlesen der Daten aus der Datei Einstellungen.ini!\r\n\r\n"
    "Das Programm wird nach dem dritten Fehlversuch vorsorglich beendet.");
// The box for a file whose digest does not match; reading still returns true in every case that
// expects it.
const QString M2 = QStringLiteral(
    "Die Datei Einstellungen.ini scheint beschädigt zu sein.\r\n"
    "Bitte verständigen Sie einen Administrator!\r\n\r\n"
    "Das Programm wird vorsorglich beendet.");

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its directory; ASSERT stops SetUp so no test runs
        // against an empty path.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Einstellungen.ini"));
        // Only the path is set here; no file is written, which is what
        // MissingFileGivesDefaultsAndM1 relies on.
        fdm.SettingsPath = path;
        // Both globals outlive a test, so without this reset a read or a box from an earlier test
        // would leak into the next one.
        bEinstellungen_gelesen = false;
        Boxes().Clear();
    }
    // Clears the flag again so tests in other suites start with the settings marked as unread.
    void TearDown() override { bEinstellungen_gelesen = false; }

    // A sound file from the writer, then changed by edit.
    void writeFile(const std::function<QString(QString)> &edit = nullptr)
    {
        // Port 3306, database and COM "6" are the values the later EXPECTs compare against.
        StationSettings s;
        s.user = QStringLiteral("station");
        s.password = QStringLiteral("geheim");
        s.host = QStringLiteral("127.0.0.1");
        s.port = 3306;
        s.database = QStringLiteral("schwellwacht");
        s.comPort = QStringLiteral("6");
        // The writer enciphers user, password and host and adds the digest; the edit then works on
        // that text.
        WriteSettingsFile(path, s);
        if (!edit)
            return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file is read as UTF-8 and rewritten as UTF-8, so the edit sees the writer's CRLF
        // line ends unchanged.
        const QString text = edit(QString::fromUtf8(file.readAll()));
        file.close();
        // Truncate drops the old bytes, so an edit that shortens the text leaves no tail behind;
        // the file is closed when the QFile goes out of scope.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // Builds an edit that replaces every line beginning with key= by line; an empty line removes
    // the key's value and name while keeping the line.
    static std::function<QString(QString)> replaceLine(const QString &key, const QString &line)
    {
        return [key, line](QString text) {
            // MultilineOption makes ^ and $ match at each line, CaseInsensitiveOption also catches
            // keys written in other case, and escape makes the key's characters match literally.
            text.replace(QRegularExpression(QStringLiteral("^%1=.*$").arg(QRegularExpression::escape(key)),
                                            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption),
                         line);
            return text;
        };
    }

    QTemporaryDir dir;
    QString path;
    TFDM fdm;
};

}  // namespace

// With no edit, the file reads true with no box.
TEST_F(Settings, CompleteFileWithMatchingDigest)
{
    writeFile();
    EXPECT_TRUE(TFDMTestAccess::Read(fdm));
    EXPECT_TRUE(bEinstellungen_gelesen);
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("6"));
    EXPECT_EQ(fdm.Server_Port, 3306);
    EXPECT_EQ(fdm.Server_DB, QStringLiteral("schwellwacht"));
    // Protocol is never set in StationSettings, so "TCP" comes from the writer.
    EXPECT_EQ(fdm.Server_Protocol, QStringLiteral("TCP"));
    // Read leaves the user name in the form it has in the file.
    EXPECT_NE(fdm.Server_User, QStringLiteral("station"));  // stays enciphered
}

// result is both the expected return of Read and the expected flag afterwards.
struct Case {
    const char *name;
    std::function<QString(QString)> edit;
    bool result;
    QString box;  // empty: no box
};

// A digest change or a one-character change to Username, Passwort or Hostname gives M2 while
// reading still succeeds, because the digest covers only those three values. Changes to DB_Name,
// Port, Protokoll, COM or the case of keys give no box at all. A missing or unusable value gives
// M1 and a false result.
TEST_F(Settings, CasesOfIncompleteOrDamagedFiles)
{
    const QString lowerDigest = QStringLiteral("lower");
    const std::vector<Case> cases = {
        {"digest in lower case",
         [](QString t) {
             // Captures the digest up to the CR of its line; the replace then puts the same hex in
             // lower case, so only its case differs.
             QRegularExpression re(QStringLiteral("MD5-Hash=(.*)\r"));
             const auto m = re.match(t);
             return t.replace(m.captured(1), m.captured(1).toLower());
         },
         true, M2},
        {"no Protokoll", replaceLine(QStringLiteral("Protokoll"), QString()), false, M1},
        {"port 0", replaceLine(QStringLiteral("Port"), QStringLiteral("Port=0")), false, M1},
        {"no port", replaceLine(QStringLiteral("Port"), QString()), false, M1},
        {"port letters", replaceLine(QStringLiteral("Port"), QStringLiteral("Port=abc")), false, M1},
        {"user ERROR", replaceLine(QStringLiteral("Username"), QStringLiteral("Username=ERROR")), false, M1},
        {"user error in small letters is a value", replaceLine(QStringLiteral("Username"), QStringLiteral("Username=error")), true, M2},
        {"no digest", replaceLine(QStringLiteral("MD5-Hash"), QString()), false, M1},
        {"keys in other case",
         [](QString t) {
             return t.replace(QStringLiteral("Username"), QStringLiteral("USERNAME"))
                 .replace(QStringLiteral("[DB_Server]"), QStringLiteral("[db_server]"));
         },
         true, QString()},
        {"other DB_Name", replaceLine(QStringLiteral("DB_Name"), QStringLiteral("DB_Name=andere")), true, QString()},
        {"other Port", replaceLine(QStringLiteral("Port"), QStringLiteral("Port=3307")), true, QString()},
        {"other Protokoll", replaceLine(QStringLiteral("Protokoll"), QStringLiteral("Protokoll=x")), true, QString()},
        {"other COM", replaceLine(QStringLiteral("COM"), QStringLiteral("COM=9")), true, QString()},
        {"one character of Username", [](QString t) { return t.replace(QStringLiteral("Username="), QStringLiteral("Username=0")); }, true,
         M2},
        {"one character of Passwort", [](QString t) { return t.replace(QStringLiteral("Passwort="), QStringLiteral("Passwort=0")); }, true,
         M2},
        {"one character of Hostname", [](QString t) { return t.replace(QStringLiteral("Hostname="), QStringLiteral("Hostname=0")); }, true,
         M2},
    };
    // Each case writes its own file over the previous one and starts from an unread flag and an
    // empty recorder.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bEinstellungen_gelesen = false;
        Boxes().Clear();
        writeFile(c.edit);
        EXPECT_EQ(TFDMTestAccess::Read(fdm), c.result);
        EXPECT_EQ(bEinstellungen_gelesen, c.result);
        // The writer's check runs the same reading code: it names a problem with
        // exactly the message the station shows, and finds none where the station
        // shows none.
        QStringList checkMessages;
        // Only fatal problems count; those are the ones that must match a box one to one.
        for (const SettingsFile::Problem &problem : CheckSettingsFile(path)) {
            if (problem.fatal)
                checkMessages << problem.stationMessage;
        }
        // An empty box field means the station shows nothing and the check finds nothing fatal.
        if (c.box.isEmpty()) {
            EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(checkMessages.isEmpty()) << checkMessages.join(QLatin1Char('|')).toStdString();
        } else {
            // ASSERT rather than EXPECT, so boxes[0] is never read from an empty list.
            ASSERT_EQ(Boxes().boxes.size(), 1u);
            EXPECT_EQ(Boxes().boxes[0].text, c.box);
            EXPECT_EQ(Boxes().boxes[0].caption, QStringLiteral("Teststation Personenerdung"));
            EXPECT_TRUE(checkMessages.contains(c.box)) << checkMessages.join(QLatin1Char('|')).toStdString();
        }
    }
}

// No file exists here, so reading fails with a single M1 box.
TEST_F(Settings, MissingFileGivesDefaultsAndM1)
{
    EXPECT_FALSE(TFDMTestAccess::Read(fdm));
    EXPECT_EQ(Boxes().Texts(), QStringList{M1});
    // The defaults are COM "1", user "ERROR" and port 0; "ERROR" is also the value the cases treat
    // as missing.
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("1"));
    EXPECT_EQ(fdm.Server_User, QStringLiteral("ERROR"));
    EXPECT_EQ(fdm.Server_Port, 0);
}

// COM is outside the digest and has a default, so dropping it still reads true.
TEST_F(Settings, NoComKeyMeansPortOne)
{
    writeFile(replaceLine(QStringLiteral("COM"), QString()));
    EXPECT_TRUE(TFDMTestAccess::Read(fdm));
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("1"));
}

// Reading stops at the unreadable port. COM and Hostname, read before it, are already set, while
// DB_Name, read after it, keeps its empty initial value; the read order is therefore visible in
// TFDM.
TEST_F(Settings, PortInLettersKeepsWhatWasReadBefore)
{
    writeFile(replaceLine(QStringLiteral("Port"), QStringLiteral("Port=abc")));
    EXPECT_FALSE(TFDMTestAccess::Read(fdm));
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("6"));
    EXPECT_NE(fdm.Server_Hostname, QStringLiteral("ERROR"));
    EXPECT_TRUE(fdm.Server_DB.isEmpty());  // read after the port: never reached
}

// MitDB_Verbinden sets the flag even though this port is refused. After the file is removed, a
// second call shows no M1 and keeps COM "6", so it does not read the file again.
TEST_F(Settings, ReadOnceThenNeverAgain)
{
    writeFile(replaceLine(QStringLiteral("Port"), QStringLiteral("Port=1")));  // refused at once
    fdm.MitDB_Verbinden();
    ASSERT_TRUE(bEinstellungen_gelesen);
    QFile::remove(path);
    Boxes().Clear();
    fdm.MitDB_Verbinden();
    for (const QString &text : Boxes().Texts())
        EXPECT_NE(text, M1);
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("6"));
}

// The read accepts a negative port, since only 0 and non-numbers fail it. The check still reports
// exactly one problem, on Port, with the connection message.
TEST_F(Settings, NegativePortPassesTheReadButTheCheckNamesTheFailedConnection)
{
    writeFile(replaceLine(QStringLiteral("Port"), QStringLiteral("Port=-5")));
    EXPECT_TRUE(TFDMTestAccess::Read(fdm));
    EXPECT_TRUE(Boxes().boxes.empty());
    const auto problems = CheckSettingsFile(path);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].key, QStringLiteral("Port"));
    EXPECT_EQ(problems[0].stationMessage, SettingsFile::kConnectionFailed);
}

struct CheckCase {
    const char *name;
    std::function<QString(QString)> edit;
    // Describe() output is compared as a whole, so the wording and the order of the problems both
    // matter.
    QStringList expected;  // Describe() of each fatal problem, in order
};

TEST_F(Settings, CheckNamesEveryProblemWithItsKeyAndTheStationsMessage)
{
    // Describe ends each problem with the first line of the station's message in quotes; these are
    // the suffixes for M1, M2, the database connection and the tester connection.
    const QString m1 = QStringLiteral(" Die Station meldet: \"Fehler beim einlesen der Daten aus der Datei Einstellungen.ini!\"");
    const QString m2 = QStringLiteral(" Die Station meldet: \"Die Datei Einstellungen.ini scheint beschädigt zu sein.\"");
    const QString connect = QStringLiteral(" Die Station meldet: \"Fehler beim verbinden mit der Datenbank!\"");
    const QString port = QStringLiteral(" Die Station meldet: \"Die Verbindung zum Testgerät konnte nicht hergestellt werden.\"");
    const std::vector<CheckCase> cases = {
        {"sound", nullptr, {}},
        {"port 0",
         replaceLine(QStringLiteral("Port"), QStringLiteral("Port=0")),
         {QStringLiteral("FEHLER: [DB_Server] Port: ist 0.") + m1}},
        {"port abc",
         replaceLine(QStringLiteral("Port"), QStringLiteral("Port=abc")),
         {QStringLiteral("FEHLER: [DB_Server] Port: \"abc\" ist keine ganze Zahl.") + m1}},
        {"no DB_Name and no Protokoll",
         [](QString t) {
             // DB_Name is removed first, then Protokoll; the expected list order comes from the
             // check, not from the order of the edits.
             return replaceLine(QStringLiteral("Protokoll"), QString())(replaceLine(QStringLiteral("DB_Name"), QString())(t));
         },
         {QStringLiteral("FEHLER: [DB_Server] DB_Name: fehlt.") + m1, QStringLiteral("FEHLER: [DB_Server] Protokoll: fehlt.") + m1}},
        {"DB_Name ERROR",
         replaceLine(QStringLiteral("DB_Name"), QStringLiteral("DB_Name=ERROR")),
         {QStringLiteral("FEHLER: [DB_Server] DB_Name: hat den Wert \"ERROR\", den die Station als fehlend wertet.") + m1}},
        {"no server section",
         [](QString t) { return t.replace(QStringLiteral("[DB_Server]"), QStringLiteral("[DB_Serv]")); },
         {QStringLiteral("FEHLER: [DB_Server] Der Abschnitt fehlt.") + m1}},
        {"digest wrong",
         replaceLine(QStringLiteral("MD5-Hash"), QStringLiteral("MD5-Hash=00000000000000000000000000000000")),
         {QStringLiteral("FEHLER: [DB_Server] MD5-Hash: passt nicht zu Username, Passwort und Hostname (Datei verändert oder "
                         "mit anderen Schlüsseln geschrieben).")
          + m2}},
        {"digest lower case",
         [](QString t) {
             const auto m = QRegularExpression(QStringLiteral("MD5-Hash=(.*)\r")).match(t);
             return t.replace(m.captured(1), m.captured(1).toLower());
         },
         {QStringLiteral("FEHLER: [DB_Server] MD5-Hash: ist in Kleinbuchstaben geschrieben; die Station verlangt Großbuchstaben.") + m2}},
        // Not hex: the digest still matches (it is taken over the text as written), but
        // deciphering fails when the station connects.
        {"password not deciphered",
         [](QString t) {
             t = replaceLine(QStringLiteral("Passwort"), QStringLiteral("Passwort=XYZ1"))(t);
             return replaceLine(QStringLiteral("MD5-Hash"),
                                QStringLiteral("MD5-Hash=")
                                    + SettingsFile::Digest(QRegularExpression(QStringLiteral("Username=(.*)\r")).match(t).captured(1),
                                                           QStringLiteral("XYZ1"),
                                                           QRegularExpression(QStringLiteral("Hostname=(.*)\r")).match(t).captured(1)))(t);
         },
         {QStringLiteral("FEHLER: [DB_Server] Passwort: ist kein Hex-Text und lässt sich nicht entschlüsseln.") + connect}},
        {"COM letters",
         replaceLine(QStringLiteral("COM"), QStringLiteral("COM=abc")),
         {QStringLiteral("FEHLER: [Personenerdung] COM: \"abc\" ist keine Zahl.") + port}},
    };
    // The fixture's path is reused, so each case overwrites the file of the one before.
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.edit);
        QStringList fatal;
        for (const SettingsFile::Problem &problem : CheckSettingsFile(path)) {
            if (problem.fatal)
                fatal << SettingsFile::Describe(problem);
        }
        EXPECT_EQ(fatal, c.expected);
    }

    // With the file gone the check names exactly one problem, with no section or key in its text.
    QFile::remove(path);
    const auto missing = CheckSettingsFile(path);
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(SettingsFile::Describe(missing[0]), QStringLiteral("FEHLER: Die Datei fehlt oder kann nicht gelesen werden.") + m1);
}

// Saving the same text as UTF-16 LE and BE must read exactly like the UTF-8 file.
TEST_F(Settings, FileSavedAsUtf16ReadsLikeTheSameFileInUtf8)
{
    writeFile();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    for (const auto encoding : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
        // WriteBom puts the byte order mark first, which is how the reader can tell the encoding.
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(encoder(text));
        file.close();
        // The flag and boxes are reset between the two encodings so the second read is judged on
        // its own.
        bEinstellungen_gelesen = false;
        Boxes().Clear();
        EXPECT_TRUE(TFDMTestAccess::Read(fdm));
        EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(fdm.Server_DB, QStringLiteral("schwellwacht"));
        EXPECT_EQ(fdm.Server_Port, 3306);
    }
}

// The digest over enciphered values and a salt, computed once with Python's hashlib
// from the rule (MD5 of user + password + host + salt in Windows-1252, upper-case hex).
TEST(SettingsDigest, KnownAnswers)
{
    const QString user = QStringLiteral("2924223BE1B45A");
    const QString password = QStringLiteral("3D5141FAC26C");
    const QString host = QStringLiteral("6B46D96EC8043023CB");
    EXPECT_EQ(SettingsFile::Digest(user, password, host, QStringLiteral("Salz-123")), QStringLiteral("0C4CF20346EC9A028A8101FB3F218FAE"));
    // ü and ß lie outside ASCII, so this answer depends on the salt being encoded in Windows-1252
    // and not in UTF-8.
    EXPECT_EQ(SettingsFile::Digest(user, password, host, QStringLiteral("Grüße")), QStringLiteral("A2FE4E3DDC46CA0BB277D81BCB0143B3"));
}

// The whole file of the default build, worked out the same way: user "station",
// password "geheim", host "127.0.0.1".
TEST(SettingsDigest, KnownFileOfTheDefaultBuild)
{
    // The expected lines hold only for these build constants; a build with other values is skipped
    // rather than failed.
    if (BuildSettings::ConfigKey != 0x5A3C || BuildSettings::KeyMultiplier != 0x3E9B || BuildSettings::KeyAddend != 0x1F47
        || QByteArray(BuildSettings::SettingsSaltEnciphered) != "091EF81A1C8FDBE98CFE83FB2EBF47C0BCCB1C")
        GTEST_SKIP() << "built with secrets of its own";
    EXPECT_EQ(SettingsSalt(), QStringLiteral("Schwellwacht#Salz17"));
    StationSettings s;
    s.user = QStringLiteral("station");
    s.password = QStringLiteral("geheim");
    s.host = QStringLiteral("127.0.0.1");
    // The database name is outside the digest, so its case does not change the checked lines.
    s.database = QStringLiteral("SCHWELLWACHT");
    // SettingsText gives the bytes of the file; each checked line includes its CRLF, so line ends
    // are tested too.
    const QByteArray text = SettingsText(s);
    for (const char *line : {"Username=2924223BE1B45A\r\n", "Passwort=3D5141FAC26C\r\n", "Hostname=6B46D96EC8043023CB\r\n",
                             "MD5-Hash=65B746B08F3607BDE92EB07521E99CE2\r\n"})
        EXPECT_TRUE(text.contains(line)) << line;
}
