// The station's storage on a three-node Galera cluster behind HAProxy (scripts/cluster):
// while verdicts keep arriving, the node that HAProxy sends the station to crashes, the
// station goes on with the next node, the crashed node comes back and catches up, and
// every verdict is then found exactly once on every node.

#include "measurement/logic/VerdictWriter.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "tests/support/QtPrinting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kClusterScript = QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/cluster");

// The verdict numbered i: names are unique, so every row says which verdict it is.
MeasurementVerdict NumberedVerdict(int i)
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = QStringLiteral("12");
    v.Name = QStringLiteral("urteil%1").arg(i, 3, 10, QLatin1Char('0'));
    v.Measurement.bMesswert_OK = i % 3 != 0;
    v.Measurement.sWert_Schuh_L = QStringLiteral(" 1.2E6");
    v.Measurement.sWert_Schuh_R = v.Measurement.bMesswert_OK ? QStringLiteral(" 8.5E5") : QStringLiteral(" OVR");
    v.Measurement.sWert_Armband = QStringLiteral(" 3.3E6");
    v.Measurement.sMessung_Fehlercode = v.Measurement.bMesswert_OK ? QString() : QStringLiteral(" 32");
    return v;
}

// Every name that a node does not hold exactly once, with its count there.
QStringList NotExactlyOnce(const QMap<QString, int> &rows, const QStringList &names)
{
    QStringList wrong;
    for (const QString &name : names) {
        if (rows.value(name) != 1)
            wrong << QStringLiteral("%1: %2").arg(name).arg(rows.value(name));
    }
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (!names.contains(it.key()))
            wrong << QStringLiteral("%1 (never sent): %2").arg(it.key()).arg(it.value());
    }
    return wrong;
}

class ClusterFailover : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clusterFolder.isValid());
        ASSERT_TRUE(stationFolder.isValid());
        ASSERT_EQ(Cluster({QStringLiteral("start"), clusterFolder.path()}), 0) << output.toStdString();
        QFile env(clusterFolder.filePath(QStringLiteral("connection.env")));
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        for (const QString &line : QString::fromUtf8(env.readAll()).split(QLatin1Char('\n')))
            address.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    void TearDown() override { Cluster({QStringLiteral("stop"), clusterFolder.path()}); }

    // Runs scripts/cluster and waits for it; its output lands in `output`.
    int Cluster(const QStringList &args)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kClusterScript, args);
        process.waitForFinished(600000);
        output = QString::fromUtf8(process.readAll()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // A connection to HAProxy (port 0) or straight to node n.
    std::unique_ptr<TMyConnection> Connect(int node = 0) const
    {
        auto connection = std::make_unique<TMyConnection>();
        connection->Server = address.value(QStringLiteral("DB_HOST"));
        connection->Port = address.value(node == 0 ? QStringLiteral("DB_PORT") : QStringLiteral("NODE%1_PORT").arg(node)).toInt();
        connection->Username = address.value(QStringLiteral("DB_USER"));
        connection->Password = address.value(QStringLiteral("DB_PASSWORD"));
        connection->Database = address.value(QStringLiteral("DB_NAME"));
        return connection;
    }

    // How often each name occurs in ESD_MESSWERTE_SCHUHE on node n.
    QMap<QString, int> RowsOnNode(int node) const
    {
        const auto connection = Connect(node);
        TMyQuery query(connection.get());
        query.SQL.SetText(QStringLiteral("SELECT NAME, COUNT(*) FROM ESD_MESSWERTE_SCHUHE GROUP BY NAME"));
        query.Open();
        QMap<QString, int> rows;
        for (query.First(); !query.Eof(); query.Next())
            rows.insert(query.Fields(0).AsString(), query.Fields(1).AsInteger());
        return rows;
    }

    // Verdict identities on node n, each of them belonging to a row there.
    int IdentitiesOnNode(int node) const
    {
        const auto connection = Connect(node);
        TMyQuery query(connection.get());
        query.SQL.SetText(
            QStringLiteral("SELECT COUNT(DISTINCT K.KENNUNG) FROM ESD_MESSWERTE_KENNUNG K "
                           "JOIN ESD_MESSWERTE_SCHUHE M ON M.MESSUNG_ID = K.MESSUNG_ID"));
        query.Open();
        return query.Fields(0).AsInteger();
    }

    QTemporaryDir clusterFolder;
    QTemporaryDir stationFolder;
    QMap<QString, QString> address;
    QString output;
};

}  // namespace

namespace {
// Lets the event loop run for this long (the writer and the worker answer through it).
void RunEvents(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}
}  // namespace

TEST_F(ClusterFailover, EveryVerdictIsOnEveryNodeOnceAfterTheNodeInUseCrashed)
{
    const int total = 60, crashAt = 15, restartAt = 40;

    {
        const auto connection = Connect();
        TMyQuery query(connection.get());
        query.SQL.SetText(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME) VALUES (12, 1, 'mueller')"));
        query.ExecSQL();
    }
    // The station's way: the writer journals each verdict, the worker writes it.
    TDatabaseWorker worker;
    worker.SetSettings(WorkerSettingsOf(*Connect()));
    TVerdictWriter writer(&worker, stationFolder.filePath(QStringLiteral("Messungen-Journal.txt")));
    int waited = 0;
    QObject::connect(&writer, &TVerdictWriter::waiting, &writer, [&] { ++waited; });

    ASSERT_EQ(Cluster({QStringLiteral("active"), clusterFolder.path()}), 0);
    const QString nodeInUse = output;
    // The crash and the restart run beside the verdicts, so they land at any moment.
    QProcess fault;
    QStringList sent;
    for (int i = 0; i < total; ++i) {
        if (i == crashAt)
            fault.start(kClusterScript, {QStringLiteral("kill"), clusterFolder.path(), nodeInUse});
        if (i == restartAt) {
            // The events run meanwhile, so the kill may be known as finished already.
            ASSERT_TRUE(fault.state() == QProcess::NotRunning || fault.waitForFinished(60000));
            ASSERT_EQ(fault.exitCode(), 0) << fault.readAll().toStdString();
            fault.start(kClusterScript, {QStringLiteral("restart"), clusterFolder.path(), nodeInUse});
        }
        const MeasurementVerdict verdict = NumberedVerdict(i);
        ASSERT_TRUE(writer.Record(verdict).Journaled);
        sent << verdict.Name;
        RunEvents(150);
    }
    ASSERT_TRUE(fault.state() == QProcess::NotRunning || fault.waitForFinished(300000));
    ASSERT_EQ(fault.exitCode(), 0) << fault.readAll().toStdString();
    ASSERT_EQ(Cluster({QStringLiteral("wait"), clusterFolder.path()}), 0) << output.toStdString();

    // What waited in the journal goes in now that the cluster is whole again.
    writer.WriteNow();
    for (int tries = 0; tries < 60 && writer.PendingCount() > 0; ++tries)
        RunEvents(500);
    ASSERT_TRUE(worker.WaitForIdle(30000));
    RecordProperty("failed_tries", waited);
    EXPECT_EQ(writer.PendingCount(), 0);
    EXPECT_EQ(writer.SetAsideCounts().Refused, 0);

    for (int node = 1; node <= 3; ++node) {
        EXPECT_EQ(NotExactlyOnce(RowsOnNode(node), sent), QStringList()) << "node " << node;
        EXPECT_EQ(IdentitiesOnNode(node), total) << "node " << node;
    }
}
