// The heartbeat while its server is away: what changes meanwhile is kept, with the moment
// it happened, and written in its order once the server answers again; a check of the
// tester made meanwhile shows as waiting on the overview's page until it is written. On a
// private server of its own that the test stops and starts again with its data.

#include "health/StationHeartbeat.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Clock.h"
#include "tests/auswertung/StationenRender.h"
#include "tests/support/EventWait.h"
#include "verification/logic/TesterVerification.h"
#include "verification/logic/VerificationWriter.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class HeartbeatOutage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isValid());
        ASSERT_EQ(script({QStringLiteral("start"), server.path()}), 0);
        QFile env(server.filePath(QStringLiteral("connection.env")));
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        for (const QString &line : QString::fromUtf8(env.readAll()).split(QLatin1Char('\n')))
            address.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    void TearDown() override { script({QStringLiteral("stop"), server.path()}); }

    static int script(const QStringList &args)
    {
        return QProcess::execute(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server"), args);
    }
    void configure(TMyConnection &connection) const
    {
        connection.Server = address.value(QStringLiteral("DB_HOST"));
        connection.Port = address.value(QStringLiteral("DB_PORT")).toInt();
        connection.Username = address.value(QStringLiteral("DB_USER"));
        connection.Password = address.value(QStringLiteral("DB_PASSWORD"));
        connection.Database = address.value(QStringLiteral("DB_NAME"));
    }
    ConnectionSettings settings() const
    {
        TMyConnection connection;
        configure(connection);
        return WorkerSettingsOf(connection);
    }
    QStringList history()
    {
        TMyConnection connection;
        configure(connection);
        TMyQuery query(&connection);
        query.SQL.SetText(QStringLiteral("SELECT MERKMAL, IN_ORDNUNG, TEXT FROM ESD_STATIONEN_VERLAUF ORDER BY VERLAUF_ID"));
        query.Open();
        QStringList lines;
        for (query.First(); !query.Eof(); query.Next())
            lines << QStringLiteral("%1 %2 %3").arg(query.Fields(0).AsString(), query.Fields(1).AsString(), query.Fields(2).AsString());
        return lines;
    }
    QVariant scalar(const QString &sql)
    {
        TMyConnection connection;
        configure(connection);
        TMyQuery query(&connection);
        query.SQL.SetText(sql);
        query.Open();
        return query.Fields(0).AsVariant();
    }

    QTemporaryDir server;
    QMap<QString, QString> address;
};

}  // namespace

TEST_F(HeartbeatOutage, ChangesWhileTheServerIsAwayArriveInTheirOrderWithTheirMoments)
{
    QMutex mutex;
    LocalLook seen;
    seen.TesterConnected = true;
    TDatabaseWorker worker;
    worker.SetSettings(settings());
    TStationHeartbeat heartbeat(&worker);
    int writes = 0, failures = 0;
    QObject::connect(&heartbeat, &TStationHeartbeat::written, [&] { ++writes; });
    QObject::connect(&heartbeat, &TStationHeartbeat::writeFailed, [&](const QString &r) { ++failures, qWarning("%s", qPrintable(r)); });
    heartbeat.Start(QStringLiteral("Tor 1"), QStringLiteral("1.0"), [&] {
        QMutexLocker locker(&mutex);
        return seen;
    });
    ASSERT_TRUE(WaitFor([&] { return writes == 1; }, 10000));

    ASSERT_EQ(script({QStringLiteral("stop"), server.path()}), 0);
    const QDateTime pulledAt = QDateTime::currentDateTime();
    {
        QMutexLocker locker(&mutex);
        seen.TesterConnected = false;
        seen.Waiting = 3;
        seen.OldestWaiting = pulledAt;
    }
    heartbeat.LookNow();
    ASSERT_TRUE(WaitFor([&] { return failures == 1; }, 15000));
    EXPECT_TRUE(heartbeat.LastWriteFailed());
    EXPECT_EQ(heartbeat.KeptLines(), 3);  // tester, waiting, database away
    EXPECT_FALSE(heartbeat.Written().Waiting);

    // Looks go on while the server is away; they do not try again before RetryMs.
    heartbeat.LookNow();
    ASSERT_TRUE(worker.WaitForIdle(15000));
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(failures, 1);

    ASSERT_EQ(script({QStringLiteral("start"), server.path(), QStringLiteral("--keep-data")}), 0);
    Clock::AdvanceForTesting(TStationHeartbeat::RetryMs);
    heartbeat.LookNow();
    ASSERT_TRUE(WaitFor([&] { return writes == 2; }, 15000));
    EXPECT_EQ(heartbeat.KeptLines(), 0);
    EXPECT_FALSE(heartbeat.LastWriteFailed());

    EXPECT_EQ(
        history(),
        (QStringList{QStringLiteral("Start J Station gestartet (Version 1.0)"), QStringLiteral("Testgeraet N Testgerät nicht verbunden"),
                     QStringLiteral("Warten N 3 Messungen warten auf die Datenbank"),
                     QStringLiteral("Datenbank N Datenbank nicht erreichbar"), QStringLiteral("Datenbank J Datenbank wieder erreichbar")}));
    // The pulled tester keeps the moment it was seen, not the moment it was written.
    const QDateTime told = scalar(QStringLiteral("SELECT ZEITPUNKT FROM ESD_STATIONEN_VERLAUF WHERE MERKMAL = 'Testgeraet'")).toDateTime();
    EXPECT_LE(qAbs(told.secsTo(pulledAt)), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT WARTENDE_MESSUNGEN FROM ESD_STATIONEN")).toInt(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TESTGERAET_VERBUNDEN FROM ESD_STATIONEN")).toString(), QStringLiteral("N"));
}

// A server that hangs (stopped with SIGSTOP, as a frozen host is) gives every job of the
// worker up before it runs: the one that hung, and each after it, which first tries to end
// the hanging session. The looks must go on regardless, so that verdicts waiting meanwhile
// reach the history even when they are all written the moment the server runs again.
TEST_F(HeartbeatOutage, VerdictsWaitingWhileTheServerHangsReachTheHistoryThoughWrittenBeforeTheNextLook)
{
    QMutex mutex;
    LocalLook seen;
    seen.TesterConnected = true;
    TDatabaseWorker worker;
    worker.SetSettings(settings());
    TStationHeartbeat heartbeat(&worker);
    int writes = 0, failures = 0;
    QObject::connect(&heartbeat, &TStationHeartbeat::written, [&] { ++writes; });
    QObject::connect(&heartbeat, &TStationHeartbeat::writeFailed, [&] { ++failures; });
    heartbeat.Start(QStringLiteral("Tor 1"), QStringLiteral("1.0"), [&] {
        QMutexLocker locker(&mutex);
        return seen;
    });
    ASSERT_TRUE(WaitFor([&] { return writes == 1; }, 10000));

    QFile pidFile(server.filePath(QStringLiteral("mariadb.pid")));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QString pid = QString::fromLatin1(pidFile.readAll()).trimmed();
    ASSERT_EQ(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-STOP"), pid}), 0);
    const auto resume = qScopeGuard([&] { QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-CONT"), pid}); });

    Clock::AdvanceForTesting(TStationHeartbeat::WriteEveryMs);  // a write is due: it hangs and is given up
    heartbeat.LookNow();
    ASSERT_TRUE(WaitFor([&] { return failures == 1; }, 15000));
    {
        QMutexLocker locker(&mutex);
        seen.Waiting = 4;
        seen.OldestWaiting = QDateTime::currentDateTime();
    }
    Clock::AdvanceForTesting(TStationHeartbeat::RetryMs);  // the next write first tries to end the hanging session
    heartbeat.LookNow();
    ASSERT_TRUE(WaitFor([&] { return failures == 2; }, 15000));

    // The server runs again and the journal is empty before the heartbeat looks again.
    {
        QMutexLocker locker(&mutex);
        seen.Waiting = 0;
        seen.OldestWaiting = QDateTime();
    }
    QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-CONT"), pid});
    Clock::AdvanceForTesting(TStationHeartbeat::RetryMs);
    heartbeat.LookNow();
    ASSERT_TRUE(WaitFor([&] { return writes == 2; }, 30000));
    const QStringList lines = history();
    EXPECT_TRUE(lines.contains(QStringLiteral("Warten N 4 Messungen warten auf die Datenbank")))
        << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_EQ(lines.last(), QStringLiteral("Datenbank J Datenbank wieder erreichbar"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT WARTENDE_MESSUNGEN FROM ESD_STATIONEN")).toInt(), 0);
}

TEST_F(HeartbeatOutage, ACheckMadeWhileTheServerIsStoppedShowsAsWaitingOnThePageUntilItIsWritten)
{
    QTemporaryDir station;
    const QString checks = station.filePath(QStringLiteral("Pruefgeraet-Pruefungen"));
    TDatabaseWorker healthWorker;
    healthWorker.SetSettings(settings());
    TDatabaseWorker worker;
    worker.SetSettings(settings());
    TVerificationWriter writer(&worker, checks);
    TStationHeartbeat heartbeat(&healthWorker);
    int writes = 0, failures = 0, checksWritten = 0;
    QObject::connect(&heartbeat, &TStationHeartbeat::written, [&] { ++writes; });
    QObject::connect(&heartbeat, &TStationHeartbeat::writeFailed, [&] { ++failures; });
    QObject::connect(&writer, &TVerificationWriter::written, [&] { ++checksWritten; });
    // As the station wires them: the heartbeat looks at the outbox's files, and at once
    // when a check was recorded or written.
    QObject::connect(&writer, &TVerificationWriter::changed, [&] {
        heartbeat.SetChecksHeld(writer.HeldCount());
        heartbeat.LookNow();
    });
    heartbeat.Start(QStringLiteral("Tor 1"), QStringLiteral("1.0"), [checks] {
        LocalLook look;
        look.TesterConnected = true;
        const TVerificationOutbox::Waiting waiting = TVerificationOutbox(checks).Look();
        look.ChecksWaiting = waiting.Count;
        look.OldestCheckWaiting = waiting.Oldest;
        return look;
    });
    ASSERT_TRUE(WaitFor([&] { return writes == 1; }, 10000));

    ASSERT_EQ(script({QStringLiteral("stop"), server.path()}), 0);
    VerificationSettings passing;
    passing.SollSchuheOhm = 750e3;
    passing.ToleranzSchuhe = 10;
    passing.SollArmbandOhm = 35e6;
    passing.ToleranzArmband = 5;
    passing.IntervallTage = 30;
    TTesterVerification check(passing);
    for (const char *line : {"RSL 7.5E5", "ERG OK", "RSR 7.6E5", "ERG OK", "RHG 3.5E7"})
        check.HandleLine(QString::fromLatin1(line));
    ASSERT_TRUE(check.Finished());
    const QDateTime madeAt = QDateTime::currentDateTime();
    EXPECT_TRUE(writer.Record(check.Result(QStringLiteral("Tor 1"), QStringLiteral("4711"), madeAt)).Kept);
    ASSERT_TRUE(WaitFor([&] { return failures == 1; }, 15000));
    EXPECT_EQ(checksWritten, 0);

    // The server is back. The heartbeat's next try comes before the check's (as it may at a
    // station: both try again on their own): the page tells the check that waits.
    ASSERT_EQ(script({QStringLiteral("start"), server.path(), QStringLiteral("--keep-data")}), 0);
    Clock::AdvanceForTesting(TStationHeartbeat::RetryMs);
    heartbeat.LookNow();
    ASSERT_TRUE(WaitFor([&] { return writes == 2; }, 15000));
    TMyConnection overview;
    configure(overview);
    const QString waiting = RenderStationen(overview);
    EXPECT_TRUE(waiting.contains(QStringLiteral("1 Prüfung des Prüfgeräts wartet seit 0 min auf die Datenbank"))) << waiting.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT WARTENDE_PRUEFUNGEN FROM ESD_STATIONEN")).toInt(), 1);
    // Since the moment it was made, on the server's clock (to the second).
    const QDateTime since = scalar(QStringLiteral("SELECT AELTESTE_WARTENDE_PRUEFUNG FROM ESD_STATIONEN")).toDateTime();
    EXPECT_LE(qAbs(since.secsTo(madeAt)), 2);

    writer.WriteNow();
    ASSERT_TRUE(WaitFor([&] { return checksWritten == 1 && writes == 3; }, 15000));
    const QString written = RenderStationen(overview);
    // The station's row no longer tells it; its history keeps both moments.
    EXPECT_FALSE(written.contains(QStringLiteral("Prüfung des Prüfgeräts wartet seit"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Alle Prüfungen des Prüfgeräts sind gespeichert")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT WARTENDE_PRUEFUNGEN FROM ESD_STATIONEN")).toInt(), 0);
    EXPECT_EQ(history().filter(QStringLiteral("PruefungWarten")),
              (QStringList{QStringLiteral("PruefungWarten N 1 Prüfung des Prüfgeräts wartet auf die Datenbank"),
                           QStringLiteral("PruefungWarten J Alle Prüfungen des Prüfgeräts sind gespeichert")}));
}
