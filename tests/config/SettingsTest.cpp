#include "config/uFDM.h"
#include "tests/support/RecordingPresenter.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <functional>

struct TFDMTestAccess {
    static bool Read(TFDM &fdm) { return fdm.Einstellungen_lesen(); }
};

namespace {

const QString M1 = QStringLiteral(
    "Fehler beim einlesen der Daten aus der Datei Einstellungen.ini!\r\n\r\n"
    "Das Programm wird nach dem dritten Fehlversuch vorsorglich beendet.");
const QString M2 = QStringLiteral(
    "Die Datei Einstellungen.ini scheint beschädigt zu sein.\r\n"
    "Bitte verständigen Sie einen Administrator!\r\n\r\n"
    "Das Programm wird vorsorglich beendet.");

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Einstellungen.ini"));
        fdm.EinstellungenDatei = path;
        bEinstellungen_gelesen = false;
        Boxes().Clear();
    }
    void TearDown() override { bEinstellungen_gelesen = false; }

    // A sound file from the writer, then changed by edit.
    void writeFile(const std::function<QString(QString)> &edit = nullptr)
    {
        StationSettings s;
        s.user = QStringLiteral("station");
        s.password = QStringLiteral("geheim");
        s.host = QStringLiteral("127.0.0.1");
        s.port = 3306;
        s.database = QStringLiteral("schwellwacht");
        s.comPort = QStringLiteral("6");
        WriteSettingsFile(path, s);
        if (!edit)
            return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = edit(QString::fromUtf8(file.readAll()));
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    static std::function<QString(QString)> replaceLine(const QString &key, const QString &line)
    {
        return [key, line](QString text) {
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

TEST_F(Settings, CompleteFileWithMatchingDigest)
{
    writeFile();
    EXPECT_TRUE(TFDMTestAccess::Read(fdm));
    EXPECT_TRUE(bEinstellungen_gelesen);
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("6"));
    EXPECT_EQ(fdm.Server_Port, 3306);
    EXPECT_EQ(fdm.Server_DB, QStringLiteral("schwellwacht"));
    EXPECT_EQ(fdm.Server_Protocol, QStringLiteral("TCP"));
    EXPECT_NE(fdm.Server_User, QStringLiteral("station"));  // stays enciphered
}

struct Case {
    const char *name;
    std::function<QString(QString)> edit;
    bool result;
    QString box;  // empty: no box
};

TEST_F(Settings, CasesOfIncompleteOrDamagedFiles)
{
    const QString lowerDigest = QStringLiteral("lower");
    const std::vector<Case> cases = {
        {"digest in lower case", [](QString t) {
             QRegularExpression re(QStringLiteral("MD5-Hash=(.*)\r"));
             const auto m = re.match(t);
             return t.replace(m.captured(1), m.captured(1).toLower());
         }, true, M2},
        {"no Protokoll", replaceLine(QStringLiteral("Protokoll"), QString()), false, M1},
        {"port 0", replaceLine(QStringLiteral("Port"), QStringLiteral("Port=0")), false, M1},
        {"no port", replaceLine(QStringLiteral("Port"), QString()), false, M1},
        {"port letters", replaceLine(QStringLiteral("Port"), QStringLiteral("Port=abc")), false, M1},
        {"negative port", replaceLine(QStringLiteral("Port"), QStringLiteral("Port=-5")), true, QString()},
        {"user ERROR", replaceLine(QStringLiteral("Username"), QStringLiteral("Username=ERROR")), false, M1},
        {"user error in small letters is a value", replaceLine(QStringLiteral("Username"), QStringLiteral("Username=error")), true, M2},
        {"no digest", replaceLine(QStringLiteral("MD5-Hash"), QString()), false, M1},
        {"keys in other case", [](QString t) { return t.replace(QStringLiteral("Username"), QStringLiteral("USERNAME")).replace(QStringLiteral("[DB_Server]"), QStringLiteral("[db_server]")); }, true, QString()},
        {"other DB_Name", replaceLine(QStringLiteral("DB_Name"), QStringLiteral("DB_Name=andere")), true, QString()},
        {"other Port", replaceLine(QStringLiteral("Port"), QStringLiteral("Port=3307")), true, QString()},
        {"other Protokoll", replaceLine(QStringLiteral("Protokoll"), QStringLiteral("Protokoll=x")), true, QString()},
        {"other COM", replaceLine(QStringLiteral("COM"), QStringLiteral("COM=9")), true, QString()},
        {"one character of Username", [](QString t) { return t.replace(QStringLiteral("Username="), QStringLiteral("Username=0")); }, true, M2},
        {"one character of Passwort", [](QString t) { return t.replace(QStringLiteral("Passwort="), QStringLiteral("Passwort=0")); }, true, M2},
        {"one character of Hostname", [](QString t) { return t.replace(QStringLiteral("Hostname="), QStringLiteral("Hostname=0")); }, true, M2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bEinstellungen_gelesen = false;
        Boxes().Clear();
        writeFile(c.edit);
        EXPECT_EQ(TFDMTestAccess::Read(fdm), c.result);
        EXPECT_EQ(bEinstellungen_gelesen, c.result);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(Boxes().boxes.size(), 1u);
            EXPECT_EQ(Boxes().boxes[0].text, c.box);
            EXPECT_EQ(Boxes().boxes[0].caption, QStringLiteral("Teststation Personenerdung"));
        }
    }
}

TEST_F(Settings, MissingFileGivesDefaultsAndM1)
{
    EXPECT_FALSE(TFDMTestAccess::Read(fdm));
    EXPECT_EQ(Boxes().Texts(), QStringList{M1});
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("1"));
    EXPECT_EQ(fdm.Server_User, QStringLiteral("ERROR"));
    EXPECT_EQ(fdm.Server_Port, 0);
}

TEST_F(Settings, NoComKeyMeansPortOne)
{
    writeFile(replaceLine(QStringLiteral("COM"), QString()));
    EXPECT_TRUE(TFDMTestAccess::Read(fdm));
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("1"));
}

TEST_F(Settings, PortInLettersKeepsWhatWasReadBefore)
{
    writeFile(replaceLine(QStringLiteral("Port"), QStringLiteral("Port=abc")));
    EXPECT_FALSE(TFDMTestAccess::Read(fdm));
    EXPECT_EQ(fdm.COM_Port, QStringLiteral("6"));
    EXPECT_NE(fdm.Server_Hostname, QStringLiteral("ERROR"));
    EXPECT_TRUE(fdm.Server_DB.isEmpty());  // read after the port: never reached
}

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

TEST_F(Settings, WriterCheckModeTellsMatchFromMismatch)
{
    writeFile();
    EXPECT_EQ(CheckSettingsFile(path), SettingsCheck::Matches);
    writeFile([](QString t) { return t.replace(QStringLiteral("Hostname="), QStringLiteral("Hostname=AA")); });
    EXPECT_EQ(CheckSettingsFile(path), SettingsCheck::Mismatch);
    QFile::remove(path);
    EXPECT_EQ(CheckSettingsFile(path), SettingsCheck::Incomplete);
}
