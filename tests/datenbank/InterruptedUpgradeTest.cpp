// An upgrade stopped at any of its statements – a step made to fail there, or its
// connection killed – leaves a database on which a station lists, shows photos and stores
// verdicts; the same call again finishes the work, and the result equals an upgrade that
// was never stopped.

#include "tests/datenbank/SchemaFixture.h"

#include "db/MyConnection.h"
#include "tools/datenbank/SchemaSteps.h"
#include "tools/datenbank/SchemaUpgrade.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

void ignore(const QString &) {}

int statementCount()
{
    int count = 0;
    for (const SchemaStep &step : SchemaSteps::Shipped())
        count += int(step.Statements.size());
    return count;
}

// Stops the run just before the statement with this index over all steps.
struct StopAt {
    explicit StopAt(int stopAt) : at(stopAt) {}
    int at;
    int seen = 0;
    QString where;
    void operator()(const SchemaStep &step, int index)
    {
        if (seen++ == at) {
            where = QStringLiteral("%1 Anweisung %2").arg(step.File).arg(index + 1);
            throw EMyError(QStringLiteral("Verbindung verloren (Test)"), 2013);
        }
    }
};

int wrongVersions(const TestDatabase &db)
{
    return db.Count(QStringLiteral("MITARBEITER"), QStringLiteral("FOTO IS NOT NULL AND FOTO_MD5 IS NOT NULL AND "
                                                                  "CONVERT(FOTO_MD5 USING utf8mb4) <> MD5(FOTO)"));
}

}  // namespace

TEST(InterruptedUpgrade, AtEveryStatementTheStationWorksAndARunAgainFinishes)
{
    TestDatabase reference(QStringLiteral("ref"), TestDatabase::Contents::Newest);
    const QString newest = Structure(reference).join(QLatin1Char('\n')).replace(reference.Name(), QStringLiteral("DB"));
    // Three forms: the one an earlier upgrade left half-way (versions empty, no triggers),
    // a generated photo version at the table's end that this upgrade turns into a plain
    // column after FOTO, and the first schema. The first schema comes last: once a station
    // meets a database without FOTO_MD5 it stops asking for versions for the rest of its
    // run, so the empty versions of the other forms must be met before.
    for (const QString &name : {QStringLiteral("Fotoversion halb umgestellt"),
                                QStringLiteral("mit berechneter Fotoversion durch das Skript"), QStringLiteral("erste Fassung")}) {
        const HistoricForm &form = HistoricFormNamed(name);
        for (int at = 0; at < statementCount(); ++at) {
            SCOPED_TRACE(QStringLiteral("%1, gestoppt vor Anweisung %2").arg(name).arg(at).toStdString());
            TestDatabase db(QStringLiteral("halb"), TestDatabase::Contents::Empty);
            LoadHistoricSchema(db, form);
            const SeededData data = SeedStationData(db, 3);
            LoadHistoricPartsAfterData(db, form);

            TMyConnection connection;
            db.Configure(&connection);
            SchemaUpgrade upgrade(connection, db.Name());
            StopAt stop(at);
            upgrade.BeforeStatementForTesting = std::ref(stop);
            EXPECT_THROW(upgrade.Upgrade(&ignore), ESchemaInterrupted);
            SCOPED_TRACE(stop.where.toStdString());

            // Stations keep working: all employees listed, every photo shown (an empty
            // version means "fetch it"), a verdict stored. Their rights are those of
            // the newest step, so the account is the database owner's here.
            Account owner{db.Address().user, db.Address().password};
            const StationRun station = RunStation(db, data, owner);
            EXPECT_EQ(station.Listed, data.Listed().size());
            EXPECT_EQ(station.PhotosShown, data.Photos.size());
            EXPECT_EQ(station.Stored, StoreOutcome::Stored) << station.StoreError.toStdString();
            // A version that is there is never wrong.
            if (db.Count(QStringLiteral("information_schema.COLUMNS"),
                         QStringLiteral("TABLE_SCHEMA = '%1' AND TABLE_NAME = 'MITARBEITER' AND COLUMN_NAME = 'FOTO_MD5'").arg(db.Name()))
                > 0) {
                EXPECT_EQ(wrongVersions(db), 0);
            }

            upgrade.BeforeStatementForTesting = nullptr;
            upgrade.Upgrade(&ignore);
            EXPECT_TRUE(upgrade.Status().Current());
            EXPECT_EQ(Structure(db).join(QLatin1Char('\n')).replace(db.Name(), QStringLiteral("DB")), newest);
            EXPECT_EQ(db.Count(QStringLiteral("MITARBEITER"), QStringLiteral("FOTO IS NOT NULL AND FOTO_MD5 IS NULL")), 0);
            EXPECT_EQ(wrongVersions(db), 0);
        }
    }
}

// The connection of the run is killed by the server while a step runs (what an
// administrator's KILL or a dropped network does): the step is not recorded, and the next
// run repeats it.
TEST(InterruptedUpgrade, AKilledConnectionIsResumedByTheNextRun)
{
    TestDatabase db(QStringLiteral("getoetet"), TestDatabase::Contents::Empty);
    LoadHistoricSchema(db, HistoricFormNamed(QStringLiteral("mit berechneter Fotoversion")));
    const SeededData data = SeedStationData(db, 3);
    TMyConnection connection;
    db.Configure(&connection);
    SchemaUpgrade upgrade(connection, db.Name());
    int killed = 0;
    upgrade.BeforeStatementForTesting = [&](const SchemaStep &step, int index) {
        if (step.File.endsWith(QLatin1String("foto-version.sql")) && index == 3 && killed++ == 0) {
            const QString id =
                db.Scalar(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = ? AND ID <> CONNECTION_ID()"),
                          {db.Name()})
                    .toString();
            db.Exec(QStringLiteral("KILL CONNECTION %1").arg(id.toLongLong()));
        }
    };
    try {
        upgrade.Upgrade(&ignore);
        ADD_FAILURE() << "the run went on without its connection";
    } catch (const ESchemaInterrupted &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Schritt 4 (upgrade/2026-12-foto-version.sql) brach bei Anweisung 4")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT MAX(SCHRITT) FROM SCHEMA_VERSION")).toInt(), 3);

    TMyConnection again;
    db.Configure(&again);
    SchemaUpgrade second(again, db.Name());
    // The interrupted fourth step again, and every step after it.
    EXPECT_EQ(second.Upgrade(&ignore), second.Steps().size() - 3);
    EXPECT_TRUE(second.Status().Current());
    EXPECT_EQ(wrongVersions(db), 0);
    EXPECT_EQ(db.Count(QStringLiteral("MITARBEITER"), QStringLiteral("FOTO IS NOT NULL AND FOTO_MD5 IS NULL")), 0);
    EXPECT_EQ(data.Photos.size(), db.Count(QStringLiteral("MITARBEITER"), QStringLiteral("FOTO IS NOT NULL")));
}

// create stopped at any statement: the next create finishes it.
TEST(InterruptedUpgrade, AnInterruptedCreateIsFinishedByTheNextCreate)
{
    TestDatabase reference(QStringLiteral("ref"), TestDatabase::Contents::Newest);
    const QString newest = Structure(reference).join(QLatin1Char('\n')).replace(reference.Name(), QStringLiteral("DB"));
    for (int at = 0; at < statementCount(); ++at) {
        SCOPED_TRACE(at);
        TestDatabase db(QStringLiteral("neu"), TestDatabase::Contents::Empty);
        TMyConnection connection;
        db.Configure(&connection);
        SchemaUpgrade upgrade(connection, db.Name());
        StopAt stop(at);
        upgrade.BeforeStatementForTesting = std::ref(stop);
        EXPECT_THROW(upgrade.Create(&ignore), ESchemaInterrupted);
        upgrade.BeforeStatementForTesting = nullptr;
        upgrade.Create(&ignore);
        EXPECT_TRUE(upgrade.Status().Current());
        EXPECT_EQ(Structure(db).join(QLatin1Char('\n')).replace(db.Name(), QStringLiteral("DB")), newest);
        EXPECT_EQ(db.Count(QStringLiteral("PLZ")), 1);
    }
}
