// A station that stops talking in the middle of its verdict's transaction — the whole
// station frozen, or only its connection — must not hold the other stations up: its row
// locks (the employee's row, the identity key) go within seconds, ended by the server's
// idle time-out or by the frozen station's own worker, which ends the given-up session from
// a fresh connection. Two stations as they run (database worker, verdict writer, journal)
// on the real server; the first one through a proxy that freezes its connection.

#include "measurement/logic/VerdictWriter.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "measurement/logic/MeasurementJournal.h"
#include "tests/support/EventWait.h"
#include "tests/support/FreezingProxy.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

const QByteArray kCommit = "COMMIT";

MeasurementVerdict PassOf(int employee, const QString &name)
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = QString::number(employee);
    v.Name = name;
    v.Measurement.sWert_Schuh_L = QStringLiteral(" 1.0E6");
    v.Measurement.bMesswert_OK = true;
    return v;
}

// One station: its worker and its writer with a journal of its own.
struct Station {
    Station(const ConnectionSettings &settings, const QString &journal)
    {
        worker.SetSettings(settings);
        writer = std::make_unique<TVerdictWriter>(&worker, journal);
        QObject::connect(writer.get(), &TVerdictWriter::written, writer.get(), [this](const QStringList &identities) {
            for (const QString &identity : identities)
                reported[identity] += 1;
        });
    }
    ~Station() { writer.reset(); }
    QString Record(int employee, const QString &name) { return writer->Record(PassOf(employee, name)).Stamped.Kennung; }

    TDatabaseWorker worker;
    std::unique_ptr<TVerdictWriter> writer;
    QHash<QString, int> reported;
};

class FrozenStation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("frozen")); }
    static void TearDownTestSuite() { delete db; }

    static int rows(const QString &name)
    {
        return db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("NAME = '%1'").arg(name));
    }
    static int identityRows(const QString &identity)
    {
        return db->Count(QStringLiteral("ESD_MESSWERTE_KENNUNG"), QStringLiteral("KENNUNG = '%1'").arg(identity));
    }

    static TestDatabase *db;
    QTemporaryDir dir;
};

TestDatabase *FrozenStation::db = nullptr;

}  // namespace

// Station A freezes with its COMMIT on the way (its verdict's row, identity and the
// employee's date written, the locks held). Station B then stores a verdict for the same
// employee and one for another: both are in the database within 10 s. When A comes back,
// its verdict is there exactly once, reported written once.
TEST_F(FrozenStation, ASecondStationsVerdictsAreStoredWithinSecondsAndTheFrozenOnesOnceWhenItResumes)
{
    enum class Frozen {
        WholeStation,    // nothing of A reaches the server: only the server's idle time-out helps
        ConnectionOnly,  // A's worker gives the connection up and ends its session itself
    };
    struct Case {
        const char *what;
        Frozen frozen;
    };
    int number = 0;
    for (const Case &c :
         {Case{"the whole station frozen", Frozen::WholeStation}, Case{"only its connection frozen", Frozen::ConnectionOnly}}) {
        SCOPED_TRACE(c.what);
        ++number;
        db->ResetData();
        db->Exec(
            QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME) VALUES (12, 1, 'mueller'), "
                           "(13, 2, 'schmidt')"));
        TMyConnection direct;
        db->Configure(&direct);
        FreezingProxy proxy(quint16(TestDatabase::Server().port));
        TMyConnection throughProxy;
        db->Configure(&throughProxy);
        throughProxy.Server = QStringLiteral("127.0.0.1");
        throughProxy.Port = proxy.Port();
        ConnectionSettings settingsA = WorkerSettingsOf(throughProxy);
        if (c.frozen == Frozen::ConnectionOnly) {
            // The server would wait long: what frees the locks here is A's own worker.
            settingsA.InitStatements.replaceInStrings(QRegularExpression(QStringLiteral("idle_transaction_timeout = \\d+")),
                                                      QStringLiteral("idle_transaction_timeout = 600"));
        }
        Station a(settingsA, dir.filePath(QStringLiteral("A-%1.txt").arg(number)));
        Station b(WorkerSettingsOf(direct), dir.filePath(QStringLiteral("B-%1.txt").arg(number)));

        proxy.FreezeAtStatement(kCommit);
        const QString frozenVerdict = a.Record(12, QStringLiteral("a"));
        ASSERT_TRUE(WaitFor([&] { return proxy.Frozen().size() == 1; }, 10000));
        const QList<int> stale = proxy.Frozen();
        if (c.frozen == Frozen::WholeStation)
            proxy.RefuseNew(true);

        QElapsedTimer waited;
        waited.start();
        const QString same = b.Record(12, QStringLiteral("b-gleich"));
        const QString other = b.Record(13, QStringLiteral("b-anderer"));
        EXPECT_TRUE(WaitFor([&] { return rows(QStringLiteral("b-gleich")) == 1 && rows(QStringLiteral("b-anderer")) == 1; }, 10000))
            << "the second station waited behind the frozen one";
        std::cout << "[          ] " << c.what << ": the second station's verdicts stored after " << waited.elapsed() << " ms\n";
        if (c.frozen == Frozen::WholeStation) {
            EXPECT_EQ(rows(QStringLiteral("a")), 0) << "the frozen transaction was ended, not committed";
        }

        // A comes back: what it held arrives late, on a session the server has ended.
        proxy.RefuseNew(false);
        proxy.Release(stale);
        a.writer->WriteNow();
        EXPECT_TRUE(WaitFor([&] { return rows(QStringLiteral("a")) == 1 && a.writer->PendingCount() == 0; }, 30000));
        ASSERT_TRUE(a.worker.WaitForIdle(15000));
        ASSERT_TRUE(b.worker.WaitForIdle(15000));
        EXPECT_EQ(rows(QStringLiteral("a")), 1);
        EXPECT_EQ(identityRows(frozenVerdict), 1);
        EXPECT_EQ(a.reported.value(frozenVerdict), 1);
        for (const QString &identity : {same, other}) {
            EXPECT_EQ(identityRows(identity), 1);
            EXPECT_EQ(b.reported.value(identity), 1);
        }
        EXPECT_EQ(db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), 3);
        if (c.frozen == Frozen::ConnectionOnly) {
            EXPECT_GE(a.worker.SessionsKilled(), 1) << "the given-up session was not ended by its own station";
        }
    }
}
