// The heartbeat through the way the station runs it: its own database worker, the tester's
// device as a real pseudo-terminal, the row and its history in the private database.

#include "health/StationHeartbeat.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "health/TesterPresence.h"
#include "platform/Clock.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestDatabase.h"
#include "tools/testgeraet/PseudoTerminal.h"

#include <QMutex>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the look finds in the journal, set by the test.
struct Journal {
    // Both the test body and the look lambda lock this before touching values, so a look never
    // copies a half-written journal.
    QMutex mutex;
    // Each look copies this whole and then overwrites TesterConnected with what it finds on the
    // link, so a TesterConnected set here never reaches the heartbeat.
    LocalLook values;
};

// Each test gets a fresh temporary folder, a worker pointed at the suite's shared test database,
// and a pseudo-terminal linked into the folder as the tester's device; the database itself lives
// for the whole suite.
class Heartbeat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tester's link lies in this folder, so nothing below can work without it.
        ASSERT_TRUE(folder.isValid());
        db.ResetData();
        // Both station tables are emptied so rows and history from earlier tests never show up in
        // history(), which expects exactly the lines this test's heartbeats wrote.
        db.Exec(QStringLiteral("DELETE FROM ESD_STATIONEN"));
        db.Exec(QStringLiteral("DELETE FROM ESD_STATIONEN_VERLAUF"));
        TMyConnection connection;
        // Configure fills the connection from the test database and the worker copies its
        // settings, so the heartbeat's writes land in the same database the checks read.
        db.Configure(&connection);
        worker.SetSettings(WorkerSettingsOf(connection));
        // The tester starts plugged in: the link points at a live pseudo-terminal, so the first
        // write has TESTGERAET_VERBUNDEN J.
        tester = std::make_unique<PseudoTerminal>();
        tester->MakeLink(link());
    }
    // One test fixes the station's clock; without the reset, later tests would start with a clock
    // that is off.
    void TearDown() override { Clock::ResetForTesting(); }

    // The adapter is pulled: its device and the link to it go (the system gives the
    // device's number to the next pseudo-terminal that anybody opens, so a link left
    // behind could point at somebody else's line).
    void pull()
    {
        // The device is hung up before the link goes, so no look in between finds the link
        // pointing at a live line.
        tester->Hangup();
        tester->RemoveLink();
    }
    // The path is the same for every call within a test, so a pseudo-terminal linked here later is
    // found by the same look.
    QString link() const { return folder.filePath(QStringLiteral("testgeraet")); }
    TStationHeartbeat::Look look()
    {
        // The path is captured by value when look() is called, so the lambda does not depend on
        // the fixture recomputing it.
        return [this, path = link()] {
            QMutexLocker locker(&journal.mutex);
            LocalLook l = journal.values;
            // Presence comes from the link on disk, not from the journal, so pulling the adapter
            // is all a test needs to do to change it.
            l.TesterConnected = TesterPresence::Present(path);
            return l;
        };
    }
    // Starts the heartbeat and waits for its first write.
    void start(TStationHeartbeat &heartbeat, const QString &name = QStringLiteral("Tor 1"))
    {
        int writes = 0;
        // The lambda holds a reference to the local writes, so it must not outlive this function.
        QObject::connect(&heartbeat, &TStationHeartbeat::written, [&writes] { ++writes; });
        heartbeat.Start(name, QStringLiteral("1.0"), look());
        // Waits up to 10 s; on failure the ASSERT returns from start at once, and the test body
        // goes on.
        ASSERT_TRUE(WaitFor([&] { return writes > 0; }, 10000));
        // Disconnecting with a null receiver and slot drops every connection on written, including
        // the lambda above.
        QObject::disconnect(&heartbeat, &TStationHeartbeat::written, nullptr, nullptr);
    }
    // Looks again and waits until a write has gone through.
    bool lookAndWrite(TStationHeartbeat &heartbeat)
    {
        int writes = 0;
        // The connection handle is kept so only this lambda is removed afterwards.
        const auto c = QObject::connect(&heartbeat, &TStationHeartbeat::written, [&writes] { ++writes; });
        heartbeat.LookNow();
        // True only if at least one write was reported within 10 s of the look that was asked for.
        const bool done = WaitFor([&] { return writes > 0; }, 10000);
        QObject::disconnect(c);
        return done;
    }
    QVariant column(const QString &name, const QString &station = QStringLiteral("Tor 1"))
    {
        // The name is spliced into the SQL unbound, so callers can pass an expression such as
        // TIMESTAMPDIFF(...); only the station is bound as a parameter.
        return db.Scalar(QStringLiteral("SELECT %1 FROM ESD_STATIONEN WHERE STATION = ?").arg(name), {station});
    }
    QStringList history(const QString &station = QStringLiteral("Tor 1"))
    {
        QSqlQuery q(db.Admin());
        // Ordering by VERLAUF_ID returns the lines in the order they were inserted, which the
        // expected lists depend on.
        q.prepare(QStringLiteral("SELECT MERKMAL, IN_ORDNUNG, TEXT FROM ESD_STATIONEN_VERLAUF WHERE STATION = ? ORDER BY VERLAUF_ID"));
        q.addBindValue(station);
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
        EXPECT_TRUE(q.exec());
        QStringList lines;
        while (q.next())
            lines << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        return lines;
    }

    // One database for the suite; db binds to it when each fixture is constructed, which happens
    // after this has run.
    static void SetUpTestSuite() { database = new TestDatabase(QStringLiteral("health")); }
    static void TearDownTestSuite()
    {
        delete database;
        database = nullptr;
    }
    static TestDatabase *database;
    TestDatabase &db = *database;
    QTemporaryDir folder;
    TDatabaseWorker worker;
    Journal journal;
    std::unique_ptr<PseudoTerminal> tester;
};

TestDatabase *Heartbeat::database = nullptr;

}  // namespace

TEST_F(Heartbeat, TheFirstWriteTellsWhoTheStationIsAndWhatItSees)
{
    {
        QMutexLocker locker(&journal.mutex);
        // Set before Start, so the very first look already sees two waiting verdicts, one set
        // aside, and the oldest five minutes old.
        journal.values.Waiting = 2;
        journal.values.OldestWaiting = QDateTime::currentDateTime().addSecs(-300);
        journal.values.SetAside = 1;
    }
    TStationHeartbeat heartbeat(&worker);
    // The door problem and the last verdict are given before Start and show up in the first write.
    heartbeat.SetDoorProblem(QStringLiteral("Tür: Modul 10.0.0.9 antwortet nicht"));
    heartbeat.NoteVerdict(QDateTime(QDate(2026, 12, 1), QTime(6, 0)));
    start(heartbeat);

    EXPECT_EQ(column(QStringLiteral("VERSION")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(column(QStringLiteral("TESTGERAET_VERBUNDEN")).toString(), QStringLiteral("J"));
    EXPECT_EQ(column(QStringLiteral("DATENBANK_ERREICHBAR")).toString(), QStringLiteral("J"));
    EXPECT_EQ(column(QStringLiteral("WARTENDE_MESSUNGEN")).toInt(), 2);
    EXPECT_EQ(column(QStringLiteral("AUSGESONDERT")).toInt(), 1);
    EXPECT_EQ(column(QStringLiteral("TUERMODUL")).toString(), QStringLiteral("Tür: Modul 10.0.0.9 antwortet nicht"));
    EXPECT_EQ(column(QStringLiteral("LETZTE_MESSUNG")).toDateTime(), QDateTime(QDate(2026, 12, 1), QTime(6, 0)));
    // The age of the oldest waiting verdict, told against the server's clock.
    const int age = column(QStringLiteral("TIMESTAMPDIFF(SECOND, AELTESTE_WARTENDE, NOW())")).toInt();
    // 300 s ago on the station's clock measures about 300 s on the server's, with 5 s for the time
    // the test takes.
    EXPECT_NEAR(age, 300, 5);
    EXPECT_NEAR(column(QStringLiteral("TIMESTAMPDIFF(SECOND, LETZTES_LEBENSZEICHEN, NOW())")).toInt(), 0, 3);
    // The connected tester adds no line; each problem does, after the start line.
    EXPECT_EQ(history(), (QStringList{QStringLiteral("Start J Station gestartet (Version 1.0)"),
                                      QStringLiteral("Warten N 2 Messungen warten auf die Datenbank"),
                                      QStringLiteral("Ausgesondert N 1 Messung ausgesondert"),
                                      QStringLiteral("Tuer N Tür: Modul 10.0.0.9 antwortet nicht")}));
}

TEST_F(Heartbeat, ATesterPulledAndPluggedInAgainIsWrittenAtOnceWithOneLineEach)
{
    TStationHeartbeat heartbeat(&worker);
    start(heartbeat);
    ASSERT_EQ(column(QStringLiteral("TESTGERAET_VERBUNDEN")).toString(), QStringLiteral("J"));

    // The pulled tester must give exactly one N line, and the plugged-in tester exactly one J
    // line.
    pull();  // the adapter is pulled: its device goes
    ASSERT_TRUE(lookAndWrite(heartbeat));
    EXPECT_EQ(column(QStringLiteral("TESTGERAET_VERBUNDEN")).toString(), QStringLiteral("N"));

    // Looks that find nothing new write nothing new into the history.
    ASSERT_TRUE(worker.WaitForIdle(5000));
    heartbeat.LookNow();
    ASSERT_TRUE(worker.WaitForIdle(5000));

    auto again = std::make_unique<PseudoTerminal>();
    // A new pseudo-terminal behind the same path counts as the tester being back; again keeps it
    // open until the test ends.
    again->MakeLink(link());
    ASSERT_TRUE(lookAndWrite(heartbeat));
    EXPECT_EQ(column(QStringLiteral("TESTGERAET_VERBUNDEN")).toString(), QStringLiteral("J"));
    EXPECT_EQ(history(),
              (QStringList{QStringLiteral("Start J Station gestartet (Version 1.0)"),
                           QStringLiteral("Testgeraet N Testgerät nicht verbunden"), QStringLiteral("Testgeraet J Testgerät verbunden")}));
}

TEST_F(Heartbeat, ItsLooksFollowEachOtherEveryFewSecondsWithoutBeingAsked)
{
    TStationHeartbeat heartbeat(&worker);
    start(heartbeat);
    pull();
    // Nobody says that something changed: the next regular look finds it.
    EXPECT_TRUE(WaitFor([&] { return column(QStringLiteral("TESTGERAET_VERBUNDEN")).toString() == QLatin1String("N"); },
                        TStationHeartbeat::LookEveryMs + 5000));
}

TEST_F(Heartbeat, AClockMoreThanAMinuteOffIsMeasuredAndToldOnce)
{
    // The station's clock runs 125 s ahead of the machine's, which the first write measures
    // against the server.
    Clock::SetFixedForTesting(QDateTime::currentDateTime().addSecs(125));
    TStationHeartbeat heartbeat(&worker);
    start(heartbeat);
    EXPECT_NEAR(column(QStringLiteral("UHR_ABWEICHUNG_S")).toInt(), 125, 2);
    EXPECT_NEAR(heartbeat.ClockOffsetSeconds(), 125, 2);
    // The history stands on the server's clock, not the station's.
    EXPECT_NEAR(db.Scalar(QStringLiteral("SELECT TIMESTAMPDIFF(SECOND, MIN(ZEITPUNKT), NOW()) FROM ESD_STATIONEN_VERLAUF")).toInt(), 0, 3);

    // The clock is measured at every write (a verdict changes the row and has it written).
    Clock::SetFixedForTesting(QDateTime::currentDateTime().addSecs(130));
    heartbeat.NoteVerdict(Clock::Now());
    // At 130 s the clock is still off, so no second Uhr line is added.
    ASSERT_TRUE(lookAndWrite(heartbeat));  // still off: no second line
    // 2 s is within a minute, so the next write gives the Uhr J line: Start, Uhr N (about 125 s),
    // Uhr J makes three lines.
    Clock::SetFixedForTesting(QDateTime::currentDateTime().addSecs(2));
    heartbeat.NoteVerdict(Clock::Now());
    ASSERT_TRUE(lookAndWrite(heartbeat));
    const QStringList lines = history();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Uhr N Uhr der Station geht 12"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Uhr J Uhr der Station wieder genau"));
}

TEST_F(Heartbeat, EveryStationHasItsOwnRow)
{
    TStationHeartbeat first(&worker);
    TDatabaseWorker otherWorker;
    // A second worker with the same settings gives the second station its own connection to the
    // same database.
    otherWorker.SetSettings(worker.Settings());
    TStationHeartbeat second(&otherWorker);
    start(first, QStringLiteral("Tor 1"));
    // The pull comes after the first station's write, so Tor 1 keeps J while Tor 2's first look
    // finds no tester.
    pull();
    start(second, QStringLiteral("Tor 2"));
    EXPECT_EQ(db.Count(QStringLiteral("ESD_STATIONEN")), 2);
    EXPECT_EQ(column(QStringLiteral("TESTGERAET_VERBUNDEN"), QStringLiteral("Tor 1")).toString(), QStringLiteral("J"));
    EXPECT_EQ(column(QStringLiteral("TESTGERAET_VERBUNDEN"), QStringLiteral("Tor 2")).toString(), QStringLiteral("N"));
}

TEST(HeartbeatName, TheSettingNamesTheStationElseTheHostName)
{
    // The setting is trimmed; an empty one falls back to a non-empty host name; 80 characters are
    // cut to 64.
    EXPECT_EQ(TStationHeartbeat::StationName(QStringLiteral("  Tor 3 ")), QStringLiteral("Tor 3"));
    EXPECT_FALSE(TStationHeartbeat::StationName(QString()).isEmpty());
    EXPECT_EQ(TStationHeartbeat::StationName(QString(80, QLatin1Char('x'))).size(), 64);
}
