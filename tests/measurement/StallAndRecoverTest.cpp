// A database connection that hangs longer than the worker waits and then recovers: the
// verdict writer and the database worker as the station runs them, the real server, and
// a proxy between them that freezes a connection and later lets it go or cuts it.

#include "measurement/logic/VerdictWriter.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "measurement/logic/MeasurementStore.h"
#include "tests/support/EventWait.h"
#include "tests/support/FreezingProxy.h"
#include "tests/support/FullDisk.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

const QByteArray kInsert = "INSERT INTO ESD_MESSWERTE_SCHUHE";
const QByteArray kCommit = "COMMIT";

MeasurementVerdict PassNamed(const QString &name)
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = QStringLiteral("12");
    v.Name = name;
    v.Measurement.sWert_Schuh_L = QStringLiteral(" 1.0E6");
    v.Measurement.bMesswert_OK = true;
    return v;
}

class StallAndRecover : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("stall")); }
    static void TearDownTestSuite() { delete db; }

    void SetUp() override { start(dir.filePath(QStringLiteral("Messungen-Journal.txt"))); }
    void TearDown() override
    {
        writer.reset();
        worker.reset();
        proxy.reset();
    }

    // The station's worker and writer, connected through the proxy, on a fresh database.
    // keepIdleSessions: the server keeps a session idle inside its transaction for long (so
    // a COMMIT held in the proxy can still land late).
    void start(const QString &journal, bool keepIdleSessions = false)
    {
        writer.reset();
        worker.reset();
        proxy.reset();
        db->ResetData();
        db->Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME) VALUES (12, 1, 'mueller')"));
        proxy = std::make_unique<FreezingProxy>(quint16(TestDatabase::Server().port));
        TMyConnection station;
        db->Configure(&station);
        station.Server = QStringLiteral("127.0.0.1");
        station.Port = proxy->Port();
        worker = std::make_unique<TDatabaseWorker>();
        ConnectionSettings settings = WorkerSettingsOf(station);
        if (keepIdleSessions)
            settings.InitStatements.replaceInStrings(QRegularExpression(QStringLiteral("idle_transaction_timeout = \\d+")),
                                                     QStringLiteral("idle_transaction_timeout = 600"));
        worker->SetSettings(settings);
        writer = std::make_unique<TVerdictWriter>(worker.get(), journal);
        reports.clear();
        lost.clear();
        QObject::connect(writer.get(), &TVerdictWriter::written, writer.get(), [this](const QStringList &identities) {
            for (const QString &identity : identities)
                reports << Report{identity, identityRows(identity)};
        });
        QObject::connect(writer.get(), &TVerdictWriter::notRecorded, writer.get(), [this](const QString &identity) { lost << identity; });
    }

    QString record(const QString &name) { return writer->Record(PassNamed(name)).Stamped.Kennung; }
    static int rows(const QString &name)
    {
        return db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("NAME = '%1'").arg(name));
    }
    static int identityRows(const QString &identity)
    {
        return db->Count(QStringLiteral("ESD_MESSWERTE_KENNUNG"), QStringLiteral("KENNUNG = '%1'").arg(identity));
    }
    bool journalEmpty() const { return TMeasurementJournal(writer->JournalPath()).IsEmpty(); }
    int reported(const QString &identity) const
    {
        int times = 0;
        for (const Report &report : reports) {
            if (report.identity == identity) {
                ++times;
                EXPECT_EQ(report.rowsThen, 1) << "reported written while the database had " << report.rowsThen << " rows";
            }
        }
        return times;
    }
    // A connection not frozen before.
    QList<int> newlyFrozen(const QList<int> &before) const
    {
        QList<int> now = proxy->Frozen();
        for (int old : before)
            now.removeAll(old);
        return now;
    }

    struct Report {
        QString identity;
        int rowsThen = 0;  // identity rows in the database when the writer said "written"
    };

    static TestDatabase *db;
    QTemporaryDir dir;
    std::unique_ptr<FreezingProxy> proxy;
    std::unique_ptr<TDatabaseWorker> worker;
    std::unique_ptr<TVerdictWriter> writer;
    QList<Report> reports;
    QStringList lost;
};

TestDatabase *StallAndRecover::db = nullptr;

}  // namespace

// The writer given up while its INSERT hung comes back after its successor wrote the same
// verdict, the journal was emptied and a newer verdict waits: it must not mark the newer
// one done (that one would then be in no table and reported as written).
TEST_F(StallAndRecover, AWriterThatRecoversLateNeverTakesANewerVerdictWithIt)
{
    const QString before = record(QStringLiteral("vorher"));
    ASSERT_TRUE(WaitFor([&] { return rows(QStringLiteral("vorher")) == 1 && journalEmpty(); }, 10000));

    proxy->FreezeAtStatement(kInsert);
    const QString a = record(QStringLiteral("a"));
    ASSERT_TRUE(WaitFor([&] { return proxy->Frozen().size() == 1; }, 10000));
    const QList<int> stale = proxy->Frozen();
    // Given up after the worker's wait; a fresh connection writes A.
    ASSERT_TRUE(WaitFor([&] { return rows(QStringLiteral("a")) == 1 && journalEmpty(); }, 20000));

    // B's write hangs as well, before the given-up writer comes back.
    proxy->FreezeAtStatement(kInsert);
    const QString b = record(QStringLiteral("b"));
    ASSERT_TRUE(WaitFor([&] { return !newlyFrozen(stale).isEmpty(); }, 10000));
    const QList<int> bConnection = newlyFrozen(stale);

    proxy->Release(stale);
    ASSERT_TRUE(WaitFor([&] { return proxy->Closed(stale.front()); }, 15000)) << "the given-up writer did not finish";
    proxy->Cut(bConnection);
    writer->WriteNow();

    EXPECT_TRUE(WaitFor([&] { return rows(QStringLiteral("b")) == 1 && journalEmpty(); }, 20000));
    ASSERT_TRUE(worker->WaitForIdle(15000));
    EXPECT_EQ(rows(QStringLiteral("vorher")), 1);
    EXPECT_EQ(rows(QStringLiteral("a")), 1);
    EXPECT_EQ(rows(QStringLiteral("b")), 1);
    EXPECT_EQ(reported(before), 1);
    EXPECT_EQ(reported(a), 1);
    EXPECT_EQ(reported(b), 1);
    EXPECT_TRUE(lost.isEmpty());
}

// Every order in which a given-up write can come back, on the journal's way and on the way
// of a verdict the journal could not take: one row, one report, the pass's date.
TEST_F(StallAndRecover, EveryInterleavingOfAGivenUpWriteLeavesOneRow)
{
    enum class Then {
        ReleaseBeforeItsSuccessor,  // it comes back while no successor could connect
        ReleaseAfterItsSuccessor,   // after the successor wrote it (or failed on its locks)
        CutAfterItsSuccessor,       // it never comes back: its transaction is rolled back
    };
    struct Case {
        const char *what;
        QByteArray freezeAt;
        Then then;
        bool journalWritable;
    };
    const QList<Case> cases = {
        {"hangs before its insert, comes back before the successor", kInsert, Then::ReleaseBeforeItsSuccessor, true},
        {"hangs before its insert, comes back after the successor wrote and emptied the journal", kInsert, Then::ReleaseAfterItsSuccessor,
         true},
        {"hangs in its commit, which comes after the successor ended its session", kCommit, Then::ReleaseAfterItsSuccessor, true},
        {"hangs in its commit, which never lands", kCommit, Then::CutAfterItsSuccessor, true},
        {"held in memory (journal not writable), commit lands late", kCommit, Then::ReleaseAfterItsSuccessor, false},
        {"held in memory (journal not writable), commit never lands", kCommit, Then::CutAfterItsSuccessor, false},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString journal = dir.filePath(QStringLiteral("Journal-%1.txt").arg(++number));
        if (!c.journalWritable) {
            ASSERT_TRUE(QDir().mkpath(journal));  // a folder where the file should be
        }
        start(journal);

        proxy->FreezeAtStatement(c.freezeAt);
        const TVerdictWriter::Recorded recorded = writer->Record(PassNamed(QStringLiteral("a")));
        const QString a = recorded.Stamped.Kennung;
        ASSERT_EQ(recorded.Journaled, c.journalWritable);
        ASSERT_TRUE(WaitFor([&] { return proxy->Frozen().size() == 1; }, 10000));
        const QList<int> stale = proxy->Frozen();
        if (c.then == Then::ReleaseBeforeItsSuccessor)
            proxy->RefuseNew(true);
        ASSERT_TRUE(WaitFor([&] { return worker->Stalled(); }, 10000));

        switch (c.then) {
            case Then::ReleaseBeforeItsSuccessor:
                proxy->Release(stale);
                ASSERT_TRUE(WaitFor([&] { return proxy->Closed(stale.front()); }, 15000));
                proxy->RefuseNew(false);
                break;
            case Then::ReleaseAfterItsSuccessor:
            case Then::CutAfterItsSuccessor: {
                // A successor on a fresh connection has tried: ended the hanging session and
                // written it, or failed and waits.
                int tries = 0;
                const QMetaObject::Connection counting =
                    QObject::connect(writer.get(), &TVerdictWriter::waiting, writer.get(), [&] { ++tries; });
                const bool successorDone =
                    WaitFor([&] { return (rows(QStringLiteral("a")) == 1 && writer->PendingCount() == 0) || tries >= 1; }, 20000);
                QObject::disconnect(counting);
                ASSERT_TRUE(successorDone);
                if (c.then == Then::ReleaseAfterItsSuccessor)
                    proxy->Release(stale);
                else
                    proxy->Cut(stale);
                ASSERT_TRUE(WaitFor([&] { return proxy->Closed(stale.front()); }, 15000));
                break;
            }
        }
        writer->WriteNow();  // as the next reload that reaches the server does

        EXPECT_TRUE(WaitFor([&] { return rows(QStringLiteral("a")) == 1 && writer->PendingCount() == 0; }, 30000));
        ASSERT_TRUE(worker->WaitForIdle(15000));
        EXPECT_EQ(rows(QStringLiteral("a")), 1);
        EXPECT_EQ(identityRows(a), 1);
        EXPECT_EQ(reported(a), 1);
        EXPECT_TRUE(lost.isEmpty()) << "a verdict whose write was only given up is not lost";
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT DATUM_ESD_MESSUNG FROM MITARBEITER WHERE MITARBEITER_ID = 12")).toDateTime(),
                  recorded.Stamped.DatumEsdMessung);
        EXPECT_EQ(writer->HeldCount(), 0);
    }
}

// A verdict the full disk could not take is written straight into the database by a run that
// is given up while its COMMIT hangs; the COMMIT lands after all. Then the disk has room, the
// verdict goes into the journal, and the next run finds its row there: one row, and the
// station reports it written once.
TEST_F(StallAndRecover, AHeldVerdictThatReachesTheDatabaseAndThenTheJournalIsReportedWrittenOnce)
{
    start(dir.filePath(QStringLiteral("Journal-gehalten.txt")), true);
    std::optional<FullDisk> disk(std::in_place);
    proxy->FreezeAtStatement(kCommit);
    const TVerdictWriter::Recorded recorded = writer->Record(PassNamed(QStringLiteral("a")));
    ASSERT_FALSE(recorded.Journaled);
    const QString a = recorded.Stamped.Kennung;
    ASSERT_TRUE(WaitFor([&] { return proxy->Frozen().size() == 1; }, 10000));
    const QList<int> stale = proxy->Frozen();
    proxy->RefuseNew(true);  // no successor reaches the server meanwhile
    ASSERT_TRUE(WaitFor([&] { return worker->Stalled(); }, 10000));
    EXPECT_EQ(writer->HeldCount(), 1);
    int tries = 0;
    QObject::connect(writer.get(), &TVerdictWriter::waiting, writer.get(), [&] { ++tries; });

    proxy->Release(stale);
    ASSERT_TRUE(WaitFor([&] { return proxy->Closed(stale.front()) || rows(QStringLiteral("a")) == 1; }, 15000));
    ASSERT_TRUE(WaitFor([&] { return rows(QStringLiteral("a")) == 1; }, 15000)) << "the late COMMIT did not land";
    // The disk stays full a while, and the writer tries again in vain meanwhile: the verdict
    // is in the database, but the writer has not seen it there.
    ASSERT_TRUE(WaitFor([&] { return tries >= 1; }, 15000));
    EXPECT_EQ(writer->HeldCount(), 1);
    EXPECT_TRUE(reports.isEmpty()) << "reported before the writer saw it written";

    disk.reset();
    proxy->RefuseNew(false);
    writer->WriteNow();  // the held verdict goes into the journal, and from there its way
    EXPECT_TRUE(WaitFor([&] { return writer->PendingCount() == 0 && journalEmpty(); }, 30000));
    ASSERT_TRUE(worker->WaitForIdle(15000));
    EXPECT_EQ(rows(QStringLiteral("a")), 1);
    EXPECT_EQ(identityRows(a), 1);
    EXPECT_EQ(reported(a), 1);
    EXPECT_EQ(writer->HeldCount(), 0);
    EXPECT_TRUE(lost.isEmpty());
}
