#include "measurement/logic/VerdictWriter.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "employees/ValidityRule.h"
#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/Expect.h"
#include "platform/StationLog.h"
#include "tests/support/FullDisk.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

MeasurementVerdict PassOf(int id, const QString &name = QStringLiteral("mueller"))
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = QString::number(id);
    v.Name = name;
    v.Measurement.bMesswert_OK = true;
    return v;
}

// A server that refuses every connection at once.
ConnectionSettings Refused()
{
    ConnectionSettings settings;
    settings.Server = QStringLiteral("127.0.0.1");
    settings.Port = 1;
    return settings;
}

void Settle(TDatabaseWorker &worker)
{
    ASSERT_TRUE(worker.WaitForIdle(15000));
    QCoreApplication::processEvents();
}

}  // namespace

TEST(VerdictWriter, APassWaitsMarkedUntilTheJournalNoLongerHoldsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.txt"));
    TDatabaseWorker worker;
    worker.SetSettings(Refused());
    TVerdictWriter writer(&worker, path);

    const TVerdictWriter::Recorded recorded = writer.Record(PassOf(12));
    ASSERT_TRUE(recorded.Journaled);
    Settle(worker);
    EXPECT_TRUE(writer.Passes().Waiting(12));
    EXPECT_EQ(writer.PendingCount(), 1);
    EXPECT_TRUE(writer.Passes().LatestPass(12).isValid());  // green all the same

    // A run finished its work but was given up before it could say so: the journal says
    // done, though the screen never heard back.
    TMeasurementJournal journal(path);
    journal.MarkDone(journal.Read().Pending.at(0).Key);
    writer.WriteNow();
    Settle(worker);
    EXPECT_FALSE(writer.Passes().Waiting(12));
    EXPECT_TRUE(writer.Passes().LatestPass(12).isValid());
}

namespace {

QStringList g_critical;

void recordCritical(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg)
        g_critical << text;
}

}  // namespace

// Another journal while a run is on its way would have the run's answer marked in the
// wrong file: the broken precondition is named in the log (and ends the program in the
// sanitizer build); the writer goes on as before.
TEST(VerdictWriter, AnotherJournalWhileARunIsOnItsWayIsABrokenPrecondition)
{
    QTemporaryDir dir;
    TDatabaseWorker worker;
    worker.SetSettings(Refused());
    TVerdictWriter writer(&worker, dir.filePath(QStringLiteral("journal.txt")));
    writer.Record(PassOf(12));  // on its way until the main loop hears the worker's answer
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    if (Expect::Fatal()) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_DEATH(writer.SetJournalPathForTesting(other), "Vorbedingung verletzt .*VerdictWriter.cpp.*keine Messung unterwegs");
    } else {
        g_critical.clear();
        const QtMessageHandler previous = qInstallMessageHandler(&recordCritical);
        writer.SetJournalPathForTesting(other);
        qInstallMessageHandler(previous);
        ASSERT_EQ(g_critical.size(), 1);
        EXPECT_TRUE(g_critical.at(0).startsWith(QStringLiteral("Vorbedingung verletzt in "))) << qPrintable(g_critical.at(0));
        EXPECT_TRUE(g_critical.at(0).contains(QStringLiteral("keine Messung unterwegs zur Datenbank (!m_inFlight)")))
            << qPrintable(g_critical.at(0));
    }
    Settle(worker);

    // Once the run has answered, another journal is no fault.
    g_critical.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&recordCritical);
    writer.SetJournalPathForTesting(dir.filePath(QStringLiteral("third.txt")));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_critical.isEmpty()) << qPrintable(g_critical.join(QLatin1Char(0x0a)));
}

TEST(VerdictWriter, APassTheStationRecordedBeforeARestartStillCounts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.txt"));
    TDatabaseWorker worker;
    worker.SetSettings(Refused());
    {
        TVerdictWriter before(&worker, path);
        before.Record(PassOf(7));
        worker.WaitForIdle(10000);
    }
    TVerdictWriter after(&worker, path);
    EXPECT_TRUE(after.Passes().Waiting(7));
    EXPECT_FALSE(after.Passes().Waiting(8));
}

class HeldVerdicts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("writer")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        StationLog::SetPath(dir.filePath(QStringLiteral("Schwellwacht.log")));
        fresh();
    }
    // A station that has just started, with the server away.
    void fresh()
    {
        writer.reset();
        lost.clear();
        QFile::remove(dir.filePath(QStringLiteral("journal.txt")));
        db->ResetData();
        db->Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME) VALUES (12, 1, 'mueller')"));
        worker.SetSettings(Refused());
        writer = std::make_unique<TVerdictWriter>(&worker, dir.filePath(QStringLiteral("journal.txt")));
        QObject::connect(writer.get(), &TVerdictWriter::notRecorded, writer.get(), [this](const QString &id) { lost << id; });
    }
    void TearDown() override
    {
        writer.reset();
        StationLog::SetPath(QString());
    }
    static ConnectionSettings serverBack()
    {
        TMyConnection connection;
        db->Configure(&connection);
        return WorkerSettingsOf(connection);
    }
    QString log() const
    {
        QFile file(StationLog::Path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static int rows() { return db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")); }

    static TestDatabase *db;
    QTemporaryDir dir;
    TDatabaseWorker worker;
    std::unique_ptr<TVerdictWriter> writer;
    QStringList lost;
};
TestDatabase *HeldVerdicts::db = nullptr;

// The journal's disk is full while the server is away: the verdict is held, counted,
// logged and written once either comes back.
TEST_F(HeldVerdicts, AVerdictTheFullDiskCannotTakeIsKeptAndStoredLater)
{
    for (const bool diskBackFirst : {true, false}) {
        SCOPED_TRACE(diskBackFirst ? "the disk has room again first" : "the disk stays full");
        fresh();
        TVerdictWriter::Recorded recorded;
        {
            FullDisk full;
            recorded = writer->Record(PassOf(12, QStringLiteral("voll")));
            Settle(worker);
            EXPECT_FALSE(recorded.Journaled);
            EXPECT_EQ(writer->HeldCount(), 1);
            EXPECT_EQ(writer->PendingCount(), 1);
            EXPECT_TRUE(writer->Passes().LatestPass(12).isValid());  // green meanwhile
            ASSERT_FALSE(writer->StatusLines().isEmpty());
            EXPECT_TRUE(writer->StatusLines().front().startsWith(QStringLiteral("1 Messung konnte nicht ins Journal geschrieben werden")));
            EXPECT_TRUE(log().contains(recorded.Stamped.Kennung + QStringLiteral(" (Mitarbeiter 12"))) << log().toStdString();
            if (!diskBackFirst) {
                worker.SetSettings(serverBack());
                writer->WriteNow();
                Settle(worker);
            }
        }
        worker.SetSettings(serverBack());
        writer->WriteNow();
        Settle(worker);
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(db->Count(QStringLiteral("ESD_MESSWERTE_KENNUNG"), QStringLiteral("KENNUNG = '%1'").arg(recorded.Stamped.Kennung)), 1);
        EXPECT_EQ(writer->HeldCount(), 0);
        EXPECT_EQ(writer->PendingCount(), 0);
        EXPECT_FALSE(writer->Passes().Waiting(12));
        EXPECT_TRUE(writer->StatusLines().isEmpty());
        EXPECT_TRUE(lost.isEmpty());
    }
}

// A full disk takes half a journal line and refuses the rest; or the station is killed in
// the middle of a line. What stays of that write is no damage: no "unlesbar" line for an
// administrator afterwards, and every verdict stored once.
TEST_F(HeldVerdicts, AFragmentOfAFailedJournalWriteIsNoDamageAndEveryVerdictIsStoredOnce)
{
    const QString journalPath = dir.filePath(QStringLiteral("journal.txt"));
    for (const bool killedMidLine : {false, true}) {
        SCOPED_TRACE(killedMidLine ? "killed in the middle of a line, started again" : "the disk full half-way through a line");
        fresh();
        QStringList identities;
        identities << writer->Record(PassOf(12, QStringLiteral("vorher"))).Stamped.Kennung;
        Settle(worker);
        if (killedMidLine) {
            writer.reset();
            QFile file(journalPath);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("{\"Kennung\":\"8d2c\",\"ZEITSTEMPEL\":\"2026-0");  // the rest never came
            file.close();
            writer = std::make_unique<TVerdictWriter>(&worker, journalPath);
            EXPECT_TRUE(writer->StatusLines().isEmpty());
        } else {
            FullDisk full(30);
            const TVerdictWriter::Recorded recorded = writer->Record(PassOf(12, QStringLiteral("halb")));
            EXPECT_FALSE(recorded.Journaled);
            identities << recorded.Stamped.Kennung;
            QFile file(journalPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().endsWith('\n')) << "the short write was not cut back";
        }
        identities << writer->Record(PassOf(12, QStringLiteral("nachher"))).Stamped.Kennung;
        Settle(worker);

        worker.SetSettings(serverBack());
        writer->WriteNow();
        Settle(worker);
        EXPECT_EQ(rows(), identities.size());
        for (const QString &identity : identities)
            EXPECT_EQ(db->Count(QStringLiteral("ESD_MESSWERTE_KENNUNG"), QStringLiteral("KENNUNG = '%1'").arg(identity)), 1);
        EXPECT_EQ(writer->PendingCount(), 0);
        EXPECT_TRUE(TMeasurementJournal(journalPath).IsEmpty());
        EXPECT_EQ(writer->SetAsideCounts().Damaged, 0);
        EXPECT_FALSE(writer->StatusLines().join(QLatin1Char(' ')).contains(QStringLiteral("unlesbar")))
            << writer->StatusLines().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(lost.isEmpty());
        QFile::remove(TMeasurementJournal(journalPath).SetAsidePath());
    }
}

// Gone only when the database refuses it for good and no file can keep it either.
TEST_F(HeldVerdicts, AVerdictRefusedForGoodThatNoFileCanKeepIsNamedAsLost)
{
    db->Exec(
        QStringLiteral("CREATE TRIGGER MESSUNG_GESPERRT BEFORE INSERT ON ESD_MESSWERTE_SCHUHE FOR EACH ROW "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Messungen gesperrt'"));
    {
        FullDisk full;
        const QString identity = writer->Record(PassOf(12)).Stamped.Kennung;
        worker.SetSettings(serverBack());
        writer->WriteNow();
        Settle(worker);
        EXPECT_EQ(lost, QStringList{identity});
        EXPECT_EQ(writer->HeldCount(), 0);
        EXPECT_FALSE(writer->Passes().LatestPass(12).isValid());  // no pass to show green
    }
    db->Exec(QStringLiteral("DROP TRIGGER MESSUNG_GESPERRT"));
    EXPECT_TRUE(log().contains(QStringLiteral("nicht gespeichert"))) << log().toStdString();
    EXPECT_EQ(rows(), 0);
}

// The date of last measurement on the writer's way, journaled or held in memory: a pass
// never moves a later date back (the station's clock was put back a little), and a date
// that no frame would ever show green gives way to it, so the employee is green after
// passing whichever way the verdict travelled.
TEST_F(HeldVerdicts, APassMovesTheDateOnlyForwardOrPastADateNoFrameShowsGreen)
{
    const QDateTime moment(QDate(2025, 3, 4), QTime(9, 15, 2));
    struct Case {
        const char *what;
        QDateTime before;  // DATUM_ESD_MESSUNG as the row has it
        QDateTime after;
    };
    const QList<Case> cases = {
        {"no date yet", QDateTime(), moment},
        {"an older date", moment.addDays(-1), moment},
        {"two minutes ahead: the station's clock was put back", moment.addSecs(120), moment.addSecs(120)},
        {"an hour ahead, red under an hours rule", moment.addSecs(3600), moment},
        {"tomorrow, red under any rule", moment.addDays(1), moment},
    };
    for (const bool journaled : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(journaled ? "journaled: " : "held in memory: ") + c.what);
            fresh();
            db->Exec(QStringLiteral("UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = ? WHERE MITARBEITER_ID = 12"),
                     {c.before.isValid() ? QVariant(c.before) : QVariant(QMetaType::fromType<QDateTime>())});
            worker.SetSettings(serverBack());
            Clock::SetFixedForTesting(moment);
            {
                std::optional<FullDisk> full;
                if (!journaled)
                    full.emplace();
                const TVerdictWriter::Recorded recorded = writer->Record(PassOf(12));
                ASSERT_EQ(recorded.Journaled, journaled);
                Settle(worker);
            }
            Clock::ResetForTesting();
            EXPECT_EQ(rows(), 1);
            EXPECT_EQ(writer->PendingCount(), 0);
            const QDateTime datum =
                db->Scalar(QStringLiteral("SELECT DATUM_ESD_MESSUNG FROM MITARBEITER WHERE MITARBEITER_ID = 12")).toDateTime();
            EXPECT_EQ(datum, c.after);
            EXPECT_TRUE(ValidityRule().Valid(datum, moment));
            EXPECT_TRUE(ValidityRule::Hours(12).Valid(datum, moment));
        }
    }
}
