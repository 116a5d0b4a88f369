/*
 * Tests how TFDM connects to the database from a settings file, which message boxes it shows when
 * that fails, and how TMyConnection behaves when the server drops its connection. The Connection
 * fixture shares one TestDatabase per suite. Before each test it clears the recorded boxes and the
 * settings-read flag, and points the settings path into a fresh temporary directory. writeSettings
 * takes user, host and port from the test server but the password and database name from the test.
 * DroppedConnection starts a server of its own through a script, reads the address back from the
 * connection.env file that script leaves, and can restart it keeping its data.
 */
#include "config/uFDM.h"
#include "platform/Exceptions.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every connection failure box starts with this text, followed by the exception class name, a
// colon and the message.
const QString kConnectFailed = QStringLiteral("Fehler beim verbinden mit der Datenbank!\r\n\r\n");

class Connection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("connection")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        // Reset so that each test reads the settings file again; TearDown resets it too, so no
        // later test finds it set.
        bEinstellungen_gelesen = false;
        Boxes().Clear();
        fdm.SettingsPath = dir.filePath(QStringLiteral("Einstellungen.ini"));
    }
    void TearDown() override { bEinstellungen_gelesen = false; }

    void writeSettings(const QString &password, const QString &database)
    {
        const ServerAddress server = TestDatabase::Server();
        StationSettings s;
        s.user = server.user;
        s.password = password;
        s.host = server.host;
        s.port = server.port;
        s.database = database;
        WriteSettingsFile(fdm.SettingsPath, s);
    }

    static TestDatabase *db;
    QTemporaryDir dir;
    TFDM fdm;
};
TestDatabase *Connection::db = nullptr;

}  // namespace

// The settings name the database in lower case, yet after connecting Database equals the test
// database's own name, which the test name gives as capitals.
TEST_F(Connection, LowerCaseDatabaseNameIsUsedInCapitals)
{
    writeSettings(TestDatabase::Server().password, db->Name().toLower());
    EXPECT_TRUE(fdm.MitDB_Verbinden());
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(fdm.MyCon->Connected());
    EXPECT_EQ(fdm.MyCon->Database, db->Name());
}

TEST_F(Connection, WrongPasswordShowsClassNameAndServerText)
{
    writeSettings(QStringLiteral("falsch"), db->Name());
    EXPECT_FALSE(fdm.MitDB_Verbinden());
    ASSERT_EQ(Boxes().boxes.size(), 1u);
    const Dialogs::Box box = Boxes().boxes[0];
    EXPECT_EQ(box.caption, QStringLiteral("Teststation Personenerdung"));
    // Expected text: the fixed start, then the class name EMyError, then the server's message,
    // which ends with "(using password: YES)".
    const QString expectedStart = kConnectFailed + QStringLiteral("EMyError:Access denied for user '");
    EXPECT_TRUE(box.text.startsWith(expectedStart)) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("(using password: YES)"))) << box.text.toStdString();
}

TEST_F(Connection, CredentialThatIsNotHexNamesEConvertError)
{
    writeSettings(TestDatabase::Server().password, db->Name());
    // Corrupt the password value: the digest then no longer matches (M2) and deciphering fails.
    QFile file(fdm.SettingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // "XY" is put in front of the stored password value.
    text.replace(QStringLiteral("Passwort="), QStringLiteral("Passwort=XY"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    EXPECT_FALSE(fdm.MitDB_Verbinden());
    // Two boxes: first the warning that the settings file looks damaged, then the connection
    // failure naming EConvertError.
    ASSERT_EQ(Boxes().boxes.size(), 2u);
    EXPECT_TRUE(Boxes().boxes[0].text.startsWith(QStringLiteral("Die Datei Einstellungen.ini scheint beschädigt")));
    EXPECT_TRUE(Boxes().boxes[1].text.startsWith(kConnectFailed + QStringLiteral("EConvertError:"))) << Boxes().boxes[1].text.toStdString();
    EXPECT_EQ(fdm.MyCon->Database, db->Name());  // set before the failing step
}

TEST_F(Connection, QueriesConnectImplicitlyOnceTheServerHasTheDatabase)
{
    const QString late = db->Name() + QStringLiteral("_SPAET");
    // Dropped first, so that a database left by an earlier run cannot make the first connect
    // succeed.
    db->Exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(late));
    writeSettings(TestDatabase::Server().password, late);
    EXPECT_FALSE(fdm.MitDB_Verbinden());
    ASSERT_EQ(Boxes().boxes.size(), 1u);
    EXPECT_TRUE(Boxes().boxes[0].text.contains(QStringLiteral("Unknown database"))) << Boxes().boxes[0].text.toStdString();

    db->Exec(QStringLiteral("CREATE DATABASE `%1`").arg(late));
    // No new MitDB_Verbinden call here: opening the query connects by itself, now that the
    // database exists.
    fdm.quSuchen->SQL.SetText(QStringLiteral("SELECT DATABASE() AS D"));
    fdm.quSuchen->Open();
    EXPECT_EQ(fdm.quSuchen->FieldByName(QStringLiteral("D")).AsString(), late);
    db->Exec(QStringLiteral("DROP DATABASE `%1`").arg(late));
}

// A server of its own, so that restarting it disturbs no other test.
class DroppedConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(script({QStringLiteral("start"), dir.path()}), 0);
        QFile env(dir.filePath(QStringLiteral("connection.env")));
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        for (const QString &line : QString::fromUtf8(env.readAll()).split(QLatin1Char('\n'))) {
            // section(..., 1) keeps everything after the first '=', so a value that itself holds
            // '=' stays whole.
            const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
            if (key == QLatin1String("DB_HOST"))
                con.Server = value;
            if (key == QLatin1String("DB_PORT"))
                con.Port = value.toInt();
            if (key == QLatin1String("DB_USER"))
                con.Username = value;
            if (key == QLatin1String("DB_PASSWORD"))
                con.Password = value;
            if (key == QLatin1String("DB_NAME"))
                con.Database = value;
        }
        con.Open();
    }
    // Stops the server even after a failed test; the script's result is not checked here.
    void TearDown() override { script({QStringLiteral("stop"), dir.path()}); }

    static int script(const QStringList &args)
    {
        return QProcess::execute(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server"), args);
    }
    void restartServer()
    {
        ASSERT_EQ(script({QStringLiteral("stop"), dir.path()}), 0);
        // --keep-data keeps the tables and rows, so queries after a restart see what was written
        // before.
        ASSERT_EQ(script({QStringLiteral("start"), dir.path(), QStringLiteral("--keep-data")}), 0);
    }

    QTemporaryDir dir;
    TMyConnection con;
};

TEST_F(DroppedConnection, IsReopenedUnnoticedOutsideATransaction)
{
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM PLZ"));
    q.Open();
    restartServer();
    ASSERT_TRUE(con.Connected());  // Qt has not noticed yet
    q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM PLZ"));
    q.Open();
    // The same query runs again without an error after the restart and returns the one PLZ row.
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("1"));

    restartServer();
    TMyQuery write(&con);
    write.SQL.SetText(QStringLiteral("INSERT INTO VORGABEN_ANREDE SET ANREDE = :A"));
    write.ParamByName(QStringLiteral("A")).SetAsString(QStringLiteral("Frau"));
    write.ExecSQL();
    q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM VORGABEN_ANREDE WHERE ANREDE = 'Frau'"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("1"));  // written exactly once
}

TEST_F(DroppedConnection, IsReportedInsideATransaction)
{
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral("INSERT INTO VORGABEN_ANREDE SET ANREDE = 'x'"));
    con.StartTransaction();
    q.ExecSQL();
    restartServer();
    // Inside a transaction the loss is not hidden: the earlier insert belonged to the dropped
    // session, so the statement throws EMyError instead of reconnecting.
    EXPECT_THROW(q.ExecSQL(), EMyError);
    con.Rollback();  // the server already dropped it; nothing to report
    EXPECT_FALSE(con.InTransaction());

    // The next statement connects anew.
    TMyQuery read(&con);
    read.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM VORGABEN_ANREDE WHERE ANREDE = 'x'"));
    read.Open();
    // 0 rows: the insert made inside the transaction before the restart was not kept.
    EXPECT_EQ(read.Fields(0).AsString(), QStringLiteral("0"));
}
