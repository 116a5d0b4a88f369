// Verdicts while the database server is down, on a private server that the tests stop
// and start again with its data.

#include "measurement/logic/MeasurementStore.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Clock.h"
#include "tests/support/QtPrinting.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const QDateTime kMoment(QDate(2025, 3, 4), QTime(7, 15, 2));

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

// A station's connection, its query and its store on one journal.
struct Station {
    explicit Station(const QString &journal, void (*configure)(TMyConnection &))
    {
        configure(connection);
        store = std::make_unique<TMeasurementStore>(&connection, &query, journal);
    }
    TMyConnection connection;
    TMyQuery query{&connection};
    std::unique_ptr<TMeasurementStore> store;
};

class ServerOutage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isValid());
        ASSERT_TRUE(stationFolder.isValid());
        ASSERT_EQ(script({QStringLiteral("start"), server.path()}), 0);
        readConnectionFile();
        Clock::SetFixed(kMoment);
        Station admin(journal(), &Configure);
        Exec(admin, QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME) VALUES (12, 1, 'mueller')"));
    }
    void TearDown() override
    {
        Clock::Reset();
        script({QStringLiteral("stop"), server.path()});
    }

    static int script(const QStringList &args)
    {
        return QProcess::execute(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server"), args);
    }
    void stopServer() { ASSERT_EQ(script({QStringLiteral("stop"), server.path()}), 0); }
    void startServerAgain() { ASSERT_EQ(script({QStringLiteral("start"), server.path(), QStringLiteral("--keep-data")}), 0); }

    void readConnectionFile()
    {
        QFile env(server.filePath(QStringLiteral("connection.env")));
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        for (const QString &line : QString::fromUtf8(env.readAll()).split(QLatin1Char('\n')))
            address.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    static void Configure(TMyConnection &connection)
    {
        connection.Server = address.value(QStringLiteral("DB_HOST"));
        connection.Port = address.value(QStringLiteral("DB_PORT")).toInt();
        connection.Username = address.value(QStringLiteral("DB_USER"));
        connection.Password = address.value(QStringLiteral("DB_PASSWORD"));
        connection.Database = address.value(QStringLiteral("DB_NAME"));
    }
    QString journal() const { return stationFolder.filePath(QStringLiteral("Messungen-Journal.txt")); }

    static void Exec(Station &station, const QString &sql)
    {
        station.query.SQL.SetText(sql);
        station.query.ExecSQL();
    }
    // NAME, FEHLERCODE, MESSWERTE_OK of every row, in the order written.
    static std::vector<QStringList> Rows(Station &station)
    {
        station.query.SQL.SetText(QStringLiteral("SELECT NAME, FEHLERCODE, MESSWERTE_OK FROM ESD_MESSWERTE_SCHUHE ORDER BY MESSUNG_ID"));
        station.query.Open();
        std::vector<QStringList> rows;
        for (station.query.First(); !station.query.Eof(); station.query.Next()) {
            rows.push_back({station.query.Fields(0).AsString(), station.query.FieldByName(QStringLiteral("FEHLERCODE")).AsString(),
                            station.query.FieldByName(QStringLiteral("MESSWERTE_OK")).AsString()});
        }
        station.query.Close();
        return rows;
    }
    static QString Datum(Station &station)
    {
        station.query.SQL.SetText(QStringLiteral("SELECT DATUM_ESD_MESSUNG FROM MITARBEITER WHERE MITARBEITER_ID = 12"));
        station.query.Open();
        return station.query.Fields(0).AsString();
    }

    QTemporaryDir server;
    QTemporaryDir stationFolder;
    static inline QMap<QString, QString> address;
};

}  // namespace

TEST_F(ServerOutage, VerdictsWaitInTheJournalAndArriveOnceInTheirOrder)
{
    Station station(journal(), &Configure);
    station.connection.Open();  // the link was up when the server went away
    stopServer();

    const std::vector<MeasurementVerdict> verdicts = {Verdict(QStringLiteral("eins"), true),
                                                      Verdict(QStringLiteral("zwei"), false, QStringLiteral(" 32")),
                                                      Verdict(QStringLiteral("drei"), true)};
    for (size_t i = 0; i < verdicts.size(); ++i) {
        Clock::SetFixed(kMoment.addSecs(int(i) * 10));
        const StoreResult result = station.store->Store(verdicts[i]);
        EXPECT_EQ(result.Outcome, StoreOutcome::RecordedLocally) << i;
        EXPECT_FALSE(station.connection.InTransaction());
    }
    EXPECT_EQ(station.store->PendingCount(), 3);
    EXPECT_EQ(station.store->ReplayPending(), 0);  // still away

    startServerAgain();
    Clock::SetFixed(kMoment.addSecs(600));
    Clock::Advance(60000);  // past the pause after the failed tries
    EXPECT_EQ(station.store->ReplayPending(), 3);
    EXPECT_EQ(station.store->ReplayPending(), 0);
    EXPECT_EQ(station.store->Store(Verdict(QStringLiteral("vier"), false, QStringLiteral(" 2"))).Outcome, StoreOutcome::Stored);

    EXPECT_EQ(Rows(station), (std::vector<QStringList>{{QStringLiteral("eins"), QString(), QStringLiteral("J")},
                                                       {QStringLiteral("zwei"), QStringLiteral(" 32"), QStringLiteral("N")},
                                                       {QStringLiteral("drei"), QString(), QStringLiteral("J")},
                                                       {QStringLiteral("vier"), QStringLiteral(" 2"), QStringLiteral("N")}}));
    EXPECT_EQ(Datum(station), QStringLiteral("04.03.2025 07:15:22"));  // the last pass, at its own moment
    EXPECT_TRUE(station.store->Journal().IsEmpty());
}

TEST_F(ServerOutage, AStationRestartedMeanwhileWritesWhatItsPredecessorKept)
{
    stopServer();
    {
        // Never connected: the transaction cannot even start.
        Station before(journal(), &Configure);
        EXPECT_EQ(before.store->Store(Verdict(QStringLiteral("eins"), false, QStringLiteral(" 8"))).Outcome, StoreOutcome::RecordedLocally);
        Clock::SetFixed(kMoment.addSecs(10));
        EXPECT_EQ(before.store->Store(Verdict(QStringLiteral("zwei"), true)).Outcome, StoreOutcome::RecordedLocally);
    }
    startServerAgain();

    Station after(journal(), &Configure);
    Clock::SetFixed(kMoment.addSecs(20));
    const StoreResult result = after.store->Store(Verdict(QStringLiteral("drei"), true));

    EXPECT_EQ(result.Outcome, StoreOutcome::Stored) << result.Error.toStdString();
    EXPECT_EQ(result.Replayed, 2);
    EXPECT_EQ(Rows(after), (std::vector<QStringList>{{QStringLiteral("eins"), QStringLiteral(" 8"), QStringLiteral("N")},
                                                     {QStringLiteral("zwei"), QString(), QStringLiteral("J")},
                                                     {QStringLiteral("drei"), QString(), QStringLiteral("J")}}));
    EXPECT_EQ(Datum(after), QStringLiteral("04.03.2025 07:15:22"));
    EXPECT_TRUE(after.store->Journal().IsEmpty());
}
