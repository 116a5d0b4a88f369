#include "measurement/logic/VerdictWriter.h"

#include "db/DatabaseWorker.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

MeasurementVerdict PassOf(int id)
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = QString::number(id);
    v.Name = QStringLiteral("mueller");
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
    ASSERT_TRUE(worker.WaitForIdle(10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(writer.Passes().Waiting(12));
    EXPECT_EQ(writer.PendingCount(), 1);
    EXPECT_TRUE(writer.Passes().LatestPass(12).isValid());  // green all the same

    // A worker that was given up while writing finished after all: the journal says done,
    // though the screen never heard back.
    TMeasurementJournal journal(path);
    journal.MarkDone(journal.Read().Pending.at(0).Id);
    writer.WriteNow();
    ASSERT_TRUE(worker.WaitForIdle(10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(writer.Passes().Waiting(12));
    EXPECT_TRUE(writer.Passes().LatestPass(12).isValid());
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
