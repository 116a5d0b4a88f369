// The station over TLS, the way it runs: its settings file with [DB_TLS] read by the data
// module, verdicts through writer, journal and database worker on a server that takes
// only encrypted connections, the grid's loader, the heartbeat's row. A certificate that
// runs out is an outage like any other: the verdicts wait in the journal, the status line
// says why, and a renewed certificate lets everything through without a restart.

#include "config/uFDM.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "health/StationRow.h"
#include "kiosk/logic/GridLoader.h"
#include "kiosk/logic/MainStatus.h"
#include "kiosk/logic/OutageMonitor.h"
#include "platform/Clock.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"
#include "tests/support/VerdictPath.h"
#include "tests/tls/TlsServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kStation = QStringLiteral("station_tls");
const QString kExpired = QStringLiteral("Verschlüsselte Verbindung zur Datenbank abgelehnt: Das Zertifikat des Servers ist abgelaufen");

EmployeeSeed adler()
{
    EmployeeSeed seed;
    seed.nachname = QStringLiteral("Adler");
    seed.vorname = QStringLiteral("Anna");
    seed.abteilung = QStringLiteral("SMD / AOI");
    return seed;
}

MeasurementVerdict passOf(int id)
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = QString::number(id);
    v.Name = QStringLiteral("login");
    v.Measurement.bMesswert_OK = true;
    v.Measurement.sWert_Schuh_L = QStringLiteral(" 1.5E6");
    return v;
}

class TlsStation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new TlsServer();
        db = new TestDatabase(QStringLiteral("tls"), TestDatabase::Contents::Newest, server->Address());
        // The station's own account, so that its sessions can be ended apart from the test's.
        server->RootSql(QStringLiteral("CREATE OR REPLACE USER '%1'@'127.0.0.1' IDENTIFIED BY 'stationsgeheim'").arg(kStation));
        server->RootSql(QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'127.0.0.1'").arg(db->Name(), kStation));
    }
    static void TearDownTestSuite()
    {
        delete db;
        delete server;
    }
    void SetUp() override
    {
        server->Use(TlsServer::Certificate::Right);
        server->RequireSecureTransport(true);
        db->ResetData();
        Boxes().Clear();
    }
    void TearDown() override { server->RequireSecureTransport(false); }

    // The station's connection as its settings file gives it: written by the settings
    // writer with [DB_TLS], read by the data module.
    ConnectionSettings stationSettings()
    {
        TFDM fdm;
        UseSettingsFor(&fdm, *db, folder.path());
        EXPECT_TRUE(fdm.PrepareConnection());
        EXPECT_TRUE(fdm.DbTls.Tls.Required);
        EXPECT_EQ(fdm.DbTls.Tls.CaFile, server->CaFile());
        ConnectionSettings s = fdm.MyCon->Settings();
        s.Username = kStation;
        s.Password = QStringLiteral("stationsgeheim");
        return WorkerSettingsOf(s);
    }
    // A certificate that has run out, seen by the next connect of the station.
    void certificateRunsOut()
    {
        server->Use(TlsServer::Certificate::Expired);
        server->KillSessionsOf(kStation);
    }

    static TlsServer *server;
    static TestDatabase *db;
    QTemporaryDir folder;
};
TlsServer *TlsStation::server = nullptr;
TestDatabase *TlsStation::db = nullptr;

}  // namespace

TEST_F(TlsStation, VerdictsWaitInTheJournalWhileTheCertificateIsRefusedAndGoInOnceItIsRenewed)
{
    const int id = SeedEmployee(*db, adler());
    VerdictPath path(stationSettings(), folder.filePath(QStringLiteral("journal.txt")));
    path.Record(passOf(id));
    EXPECT_EQ(path.written.size(), 1);
    EXPECT_FALSE(path.SessionValues(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")).value(1).isEmpty());

    certificateRunsOut();
    path.Record(passOf(id));
    EXPECT_EQ(path.written.size(), 1);
    EXPECT_GE(path.waits, 1);
    EXPECT_TRUE(path.reason.contains(kExpired)) << path.reason.toStdString();
    EXPECT_TRUE(path.setAside.isEmpty());
    EXPECT_EQ(path.writer->PendingCount(), 1);
    EXPECT_EQ(db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), 1);

    server->Use(TlsServer::Certificate::Right);
    EXPECT_EQ(path.Replay(), 1);
    EXPECT_EQ(path.writer->PendingCount(), 0);
    EXPECT_EQ(db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), 2);
}

TEST_F(TlsStation, TheStatusLineSaysWhyTheEncryptedConnectionIsRefused)
{
    SeedEmployee(*db, adler());
    TDatabaseWorker worker;
    worker.SetSettings(stationSettings());
    TRoster roster;
    TPhotoCache photos;
    TGridLoader loader;
    loader.UseServices(&worker, &roster, &photos);
    loader.LoadGrid(QStringLiteral("SMD / AOI"), true);
    ASSERT_TRUE(worker.WaitForIdle(20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(loader.Outage().IsDown());

    certificateRunsOut();
    loader.LoadGrid(QStringLiteral("SMD / AOI"), true);
    ASSERT_TRUE(worker.WaitForIdle(20000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(loader.Outage().IsDown());
    const qint64 now = Clock::MonotonicMs();
    EXPECT_EQ(MainStatusText(MainStatus{false, &loader.Outage(), {}, {}, {}, {}}, now),
              kExpired
                  + QStringLiteral(" – neuer Versuch in %1 s. Die Station arbeitet mit den zuletzt geladenen Daten weiter.")
                        .arg((loader.Outage().NextTryMs() - now + 999) / 1000));
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();

    server->Use(TlsServer::Certificate::Right);
    loader.LoadGrid(QStringLiteral("SMD / AOI"), true);
    ASSERT_TRUE(worker.WaitForIdle(20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(loader.Outage().IsDown());
}

// The heartbeat tells how the station reaches the server and until when the server's
// certificate holds; a plain connection leaves both empty.
TEST_F(TlsStation, TheHeartbeatRowTellsTheCipherAndTheCertificatesExpiry)
{
    StationState state;
    state.Station = QStringLiteral("Tür Nord");
    state.Version = QStringLiteral("1.0");
    TMyConnection encrypted;
    encrypted.UseSettings(stationSettings());
    StationRow::Write(encrypted, state, {}, 0);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT DB_VERSCHLUESSELUNG FROM ESD_STATIONEN")).toString(), encrypted.TlsCipher());
    const QDateTime until = db->Scalar(QStringLiteral("SELECT DB_ZERTIFIKAT_BIS FROM ESD_STATIONEN")).toDateTime();
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().date().daysTo(until.date()), 825, 1);

    server->RequireSecureTransport(false);
    ConnectionSettings plainSettings = stationSettings();
    plainSettings.Tls = DatabaseTls();
    TMyConnection plain;
    plain.UseSettings(plainSettings);
    StationRow::Write(plain, state, {}, 0);
    EXPECT_TRUE(db->Scalar(QStringLiteral("SELECT DB_VERSCHLUESSELUNG FROM ESD_STATIONEN")).isNull());
    EXPECT_TRUE(db->Scalar(QStringLiteral("SELECT DB_ZERTIFIKAT_BIS FROM ESD_STATIONEN")).isNull());
}
