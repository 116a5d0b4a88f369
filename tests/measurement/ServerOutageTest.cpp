// Verdicts while the database server is down or hangs, through the way the station writes
// them: the verdict writer and the database worker, on a private server that the tests
// stop, pause and start again with its data.

#include "measurement/logic/VerdictWriter.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Clock.h"
#include "tests/support/EventWait.h"
#include "tests/support/QtPrinting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Fixed clock start; the tests move it by 10 seconds per verdict, and Datum shows the moment of
// the newest passing verdict.
const QDateTime kMoment(QDate(2025, 3, 4), QTime(7, 15, 2));

// Employee 12 is the row SetUp inserts; ok sets bMesswert_OK and the right shoe value, and Rows
// reads the result back as J or N, with code as FEHLERCODE.
MeasurementVerdict Verdict(const QString &name, bool ok, const QString &code = QString())
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = QStringLiteral("12");
    v.Name = name;
    v.Measurement.sWert_Schuh_L = QStringLiteral(" 1.2E6");
    v.Measurement.sWert_Schuh_R = ok ? QStringLiteral(" 8.5E5") : QStringLiteral(" OVR");
    v.Measurement.sWert_Armband = QStringLiteral(" 3.3E6");
    v.Measurement.sMessung_Fehlercode = code;
    v.Measurement.bMesswert_OK = ok;
    return v;
}

// The station's worker and writer on one journal, as the station makes them.
struct Station {
    Station(const ConnectionSettings &settings, const QString &journal)
    {
        // The worker gets its settings before the writer is built on it.
        worker.SetSettings(settings);
        writer = std::make_unique<TVerdictWriter>(&worker, journal);
    }
    TDatabaseWorker worker;
    // Declared after the worker, so it is destroyed first and never outlives the worker it points
    // to.
    std::unique_ptr<TVerdictWriter> writer;
};

class ServerOutage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isValid());
        ASSERT_TRUE(stationFolder.isValid());
        // Starts a fresh server in the temporary folder; a nonzero exit code fails the test before
        // anything runs.
        ASSERT_EQ(script({QStringLiteral("start"), server.path()}), 0);
        readConnectionFile();
        Clock::SetFixedForTesting(kMoment);
        // Gives the verdicts an employee row, whose DATUM_ESD_MESSUNG Datum reads back.
        Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME) VALUES (12, 1, 'mueller')"));
    }
    void TearDown() override
    {
        Clock::ResetForTesting();
        // A process held by SIGSTOP handles no termination until SIGCONT, so a server left paused
        // by a failed test is resumed before it is stopped.
        if (paused)
            resumeServer();
        // The admin connection is closed before its server goes away.
        admin.reset();
        script({QStringLiteral("stop"), server.path()});
    }

    static int script(const QStringList &args)
    {
        // Runs the db-server script under the source tree and returns its exit code;
        // QProcess::execute gives -2 when it cannot start and -1 when it crashes.
        return QProcess::execute(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server"), args);
    }
    void stopServer()
    {
        // The next Rows or Datum call then finds admin empty, and adminQuery opens a fresh
        // connection to the restarted server.
        admin.reset();
        ASSERT_EQ(script({QStringLiteral("stop"), server.path()}), 0);
    }
    // With --keep-data, the rows and employee 12 written before the stop are still there after the
    // restart.
    void startServerAgain() { ASSERT_EQ(script({QStringLiteral("start"), server.path(), QStringLiteral("--keep-data")}), 0); }
    // The server hangs: it takes connections and answers nothing.
    void pauseServer()
    {
        ASSERT_EQ(::kill(serverPid(), SIGSTOP), 0);
        // Recorded so that TearDown resumes the server even when an assertion ends the test early.
        paused = true;
    }
    void resumeServer()
    {
        ::kill(serverPid(), SIGCONT);
        paused = false;
    }
    pid_t serverPid() const
    {
        QFile file(server.filePath(QStringLiteral("mariadb.pid")));
        // Reads the server's pid from its folder; 0 when the file cannot be opened.
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
    }

    void readConnectionFile()
    {
        QFile env(server.filePath(QStringLiteral("connection.env")));
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        for (const QString &line : QString::fromUtf8(env.readAll()).split(QLatin1Char('\n')))
            address.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    ConnectionSettings settings() const
    {
        // A connection is built only to derive worker settings from it, so the station and the
        // admin queries reach the same server.
        TMyConnection connection;
        configure(connection);
        return WorkerSettingsOf(connection);
    }
    void configure(TMyConnection &connection) const
    {
        connection.Server = address.value(QStringLiteral("DB_HOST"));
        connection.Port = address.value(QStringLiteral("DB_PORT")).toInt();
        connection.Username = address.value(QStringLiteral("DB_USER"));
        connection.Password = address.value(QStringLiteral("DB_PASSWORD"));
        connection.Database = address.value(QStringLiteral("DB_NAME"));
    }
    // The journal lives outside the server folder, so it outlasts a server restart, and two
    // stations built in turn on this path share it.
    QString journal() const { return stationFolder.filePath(QStringLiteral("Messungen-Journal.txt")); }

    TMyQuery &adminQuery()
    {
        // Both the admin connection and its query are made lazily, on the first query after SetUp
        // or after stopServer.
        if (!admin) {
            admin = std::make_unique<TMyConnection>();
            configure(*admin);
            adminQueryObject = std::make_unique<TMyQuery>(admin.get());
        }
        return *adminQueryObject;
    }
    void Exec(const QString &sql)
    {
        adminQuery().SQL.SetText(sql);
        adminQuery().ExecSQL();
    }
    // NAME, FEHLERCODE, MESSWERTE_OK of every row, in the order written.
    std::vector<QStringList> Rows()
    {
        TMyQuery &query = adminQuery();
        query.SQL.SetText(QStringLiteral("SELECT NAME, FEHLERCODE, MESSWERTE_OK FROM ESD_MESSWERTE_SCHUHE ORDER BY MESSUNG_ID"));
        query.Open();
        std::vector<QStringList> rows;
        for (query.First(); !query.Eof(); query.Next()) {
            // NAME by index, the other two columns by name.
            rows.push_back({query.Fields(0).AsString(), query.FieldByName(QStringLiteral("FEHLERCODE")).AsString(),
                            query.FieldByName(QStringLiteral("MESSWERTE_OK")).AsString()});
        }
        query.Close();
        return rows;
    }
    QString Datum()
    {
        TMyQuery &query = adminQuery();
        query.SQL.SetText(QStringLiteral("SELECT DATUM_ESD_MESSUNG FROM MITARBEITER WHERE MITARBEITER_ID = 12"));
        query.Open();
        // Compared as text in the form dd.MM.yyyy hh:mm:ss.
        const QString datum = query.Fields(0).AsString();
        query.Close();
        return datum;
    }

    QTemporaryDir server;
    QTemporaryDir stationFolder;
    QMap<QString, QString> address;
    std::unique_ptr<TMyConnection> admin;
    std::unique_ptr<TMyQuery> adminQueryObject;
    bool paused = false;
};

}  // namespace

TEST_F(ServerOutage, VerdictsWaitInTheJournalAndArriveOnceInTheirOrder)
{
    Station station(settings(), journal());
    // The link is up when the server goes away.
    station.writer->Record(Verdict(QStringLiteral("null"), false, QStringLiteral(" 2")));
    ASSERT_TRUE(WaitFor([&] { return station.writer->PendingCount() == 0; }, 10000));
    stopServer();

    const std::vector<MeasurementVerdict> verdicts = {Verdict(QStringLiteral("eins"), true),
                                                      Verdict(QStringLiteral("zwei"), false, QStringLiteral(" 32")),
                                                      Verdict(QStringLiteral("drei"), true)};
    for (size_t i = 0; i < verdicts.size(); ++i) {
        Clock::SetFixedForTesting(kMoment.addSecs(int(i) * 10));
        // Journaled even with the server gone, since the journal is a local file.
        EXPECT_TRUE(station.writer->Record(verdicts[i]).Journaled);
        // Lets the worker finish its failed attempt, and processEvents then lets the writer handle
        // what the worker reported.
        ASSERT_TRUE(station.worker.WaitForIdle(15000));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(station.writer->PendingCount(), 3);
    // Three verdicts are pending, but only eins and drei passed, so two passes wait.
    EXPECT_EQ(station.writer->Passes().WaitingCount(), 2);

    startServerAgain();
    Clock::SetFixedForTesting(kMoment.addSecs(600));
    station.writer->WriteNow();  // as the next reload that reaches the server does
    ASSERT_TRUE(WaitFor([&] { return station.writer->PendingCount() == 0; }, 20000));
    ASSERT_TRUE(station.worker.WaitForIdle(15000));  // and the writer has heard back

    // The journal keeps the recording order: null from before the outage first, then eins, zwei
    // and drei.
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{QStringLiteral("null"), QStringLiteral(" 2"), QStringLiteral("N")},
                                                {QStringLiteral("eins"), QString(), QStringLiteral("J")},
                                                {QStringLiteral("zwei"), QStringLiteral(" 32"), QStringLiteral("N")},
                                                {QStringLiteral("drei"), QString(), QStringLiteral("J")}}));
    // drei was recorded at kMoment plus 20 seconds, hence 07:15:22.
    EXPECT_EQ(Datum(), QStringLiteral("04.03.2025 07:15:22"));  // the last pass, at its own moment
    EXPECT_EQ(station.writer->Passes().WaitingCount(), 0);
}

// Nobody taps, nothing reloads: what the journal kept is written once the server answers.
TEST_F(ServerOutage, AStationRestartedMeanwhileWritesWhatItsPredecessorKeptByItself)
{
    // The server is down before any station exists, so neither verdict can leave the journal.
    stopServer();
    {
        // This station is destroyed at the end of the block, and the journal file is all that
        // remains of it.
        Station before(settings(), journal());
        before.writer->Record(Verdict(QStringLiteral("eins"), false, QStringLiteral(" 8")));
        Clock::SetFixedForTesting(kMoment.addSecs(10));
        before.writer->Record(Verdict(QStringLiteral("zwei"), true));
        ASSERT_TRUE(before.worker.WaitForIdle(15000));
        EXPECT_EQ(before.writer->PendingCount(), 2);
    }
    startServerAgain();

    // A new station on the same journal, with neither Record nor WriteNow called on it, must write
    // the kept verdicts by itself.
    Station after(settings(), journal());
    EXPECT_TRUE(after.writer->Passes().Waiting(12));  // green on the grid meanwhile
    ASSERT_TRUE(WaitFor([&] { return after.writer->PendingCount() == 0; }, 20000));
    ASSERT_TRUE(after.worker.WaitForIdle(15000));
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{QStringLiteral("eins"), QStringLiteral(" 8"), QStringLiteral("N")},
                                                {QStringLiteral("zwei"), QString(), QStringLiteral("J")}}));
    // zwei passed at kMoment plus 10 seconds; eins failed and leaves the date alone.
    EXPECT_EQ(Datum(), QStringLiteral("04.03.2025 07:15:12"));
    EXPECT_FALSE(after.writer->Passes().Waiting(12));
}

// A server that hangs: the worker gives each write up and goes on with a fresh
// connection, while the given-up ones wait for the server too; when it wakes, every
// write runs on, and every verdict is in the table once.
TEST_F(ServerOutage, WritesGivenUpWhileTheServerHungLeaveEveryVerdictOnce)
{
    Station station(settings(), journal());
    station.writer->Record(Verdict(QStringLiteral("null"), false, QStringLiteral(" 2")));
    ASSERT_TRUE(WaitFor([&] { return station.writer->PendingCount() == 0; }, 10000));

    pauseServer();
    station.writer->Record(Verdict(QStringLiteral("eins"), true));
    // The write of eins hangs on the paused server until the worker gives it up and counts an
    // abandoned thread.
    ASSERT_TRUE(WaitFor([&] { return station.worker.AbandonedThreads() >= 1; }, 10000));
    Clock::SetFixedForTesting(kMoment.addSecs(10));
    station.writer->Record(Verdict(QStringLiteral("zwei"), false, QStringLiteral(" 36")));
    // The write of zwei also hangs and is given up, so two threads are left waiting on the server.
    ASSERT_TRUE(WaitFor([&] { return station.worker.AbandonedThreads() >= 2; }, 15000));
    resumeServer();
    station.writer->WriteNow();

    // AbandonedThreads falling back to 0 shows that the given-up threads have finished, not just
    // the fresh writes.
    ASSERT_TRUE(WaitFor([&] { return station.writer->PendingCount() == 0 && station.worker.AbandonedThreads() == 0; }, 30000));
    ASSERT_TRUE(station.worker.WaitForIdle(15000));
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{QStringLiteral("null"), QStringLiteral(" 2"), QStringLiteral("N")},
                                                {QStringLiteral("eins"), QString(), QStringLiteral("J")},
                                                {QStringLiteral("zwei"), QStringLiteral(" 36"), QStringLiteral("N")}}));
    // eins, the last passing verdict, was recorded at kMoment; zwei at plus 10 seconds failed and
    // does not move the date.
    EXPECT_EQ(Datum(), QStringLiteral("04.03.2025 07:15:02"));
}
