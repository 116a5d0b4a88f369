// schwellwacht-datenbank on databases of every form: create, status, upgrade (also of the
// first schema of this station's history), a changed or unknown step, two runs at once,
// and the program itself.

#include "tests/datenbank/SchemaFixture.h"
#include "tests/support/Seed.h"

#include "auswertung/queries/StationQueries.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "health/StationRow.h"
#include "tools/datenbank/SchemaUpgrade.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A no-op progress callback, for Create and Upgrade calls whose printed lines the test does not
// check.
void ignore(const QString &) {}

// One line per stored photo in id order: "id storedVersion computedMd5". The computed hash is
// lowercase hex from toHex, so the stored version matches only if it is lowercase hex of the same
// bytes.
QStringList photoVersions(const TestDatabase &db)
{
    QStringList versions;
    QSqlQuery query(db.Admin());
    query.exec(QStringLiteral("SELECT MITARBEITER_ID, FOTO, FOTO_MD5 FROM MITARBEITER WHERE FOTO IS NOT NULL ORDER BY MITARBEITER_ID"));
    while (query.next()) {
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(query.value(1).toByteArray(), QCryptographicHash::Md5).toHex());
        versions << QStringLiteral("%1 %2 %3").arg(query.value(0).toString(), query.value(2).toString(), md5);
    }
    return versions;
}

// Every photo's version is the MD5 of its bytes.
void expectVersionsRight(const TestDatabase &db, const SeededData &data)
{
    // The size check catches photos lost or added by the upgrade. Sections 1 and 2 are the stored
    // and computed versions.
    const QStringList versions = photoVersions(db);
    EXPECT_EQ(versions.size(), data.Photos.size());
    for (const QString &line : versions)
        EXPECT_EQ(line.section(QLatin1Char(' '), 1, 1), line.section(QLatin1Char(' '), 2, 2)) << line.toStdString();
}

// exitCode starts at -1, a value no run of the tool is expected to report.
struct Tool {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the built tool with the administrator's server, port, user and database. The password
// goes through stdin after --passwort-stdin, so it never appears in the argument list. Closing the
// write channel ends the input after the one line. The wait is capped at 120 s.
Tool runTool(const TestDatabase &db, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/schwellwacht-datenbank"),
                  QStringList{QStringLiteral("--server"), db.Address().host, QStringLiteral("--port"), QString::number(db.Address().port),
                              QStringLiteral("--benutzer"), db.Address().user, QStringLiteral("--passwort-stdin"),
                              QStringLiteral("--datenbank"), db.Name()}
                      + arguments);
    process.write(db.Address().password.toUtf8() + '\n');
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return Tool{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

// Create on an empty database must run every shipped step and record each one's file, checksum and
// a non-empty runner, in shipped order. A second Upgrade and a second Create must both return 0
// and leave structure and every table's checksum unchanged. Create here returns 0, whereas it
// throws on a historic database with tables but no version rows.
TEST(SchemaUpgrade, CreateMakesTheNewestDatabaseAndASecondRunChangesNothing)
{
    TestDatabase db(QStringLiteral("neu"), TestDatabase::Contents::Empty);
    TMyConnection connection;
    db.Configure(&connection);
    SchemaUpgrade upgrade(connection, db.Name());
    EXPECT_EQ(upgrade.Status().State, SchemaStatus::Kind::Empty);
    QStringList lines;
    EXPECT_EQ(upgrade.Create([&](const QString &line) { lines << line; }), SchemaSteps::Shipped().size());

    const SchemaStatus status = upgrade.Status();
    EXPECT_TRUE(status.Current());
    ASSERT_EQ(status.Applied.size(), SchemaSteps::Shipped().size());
    for (int i = 0; i < status.Applied.size(); ++i) {
        EXPECT_EQ(status.Applied.at(i).File, SchemaSteps::Shipped().at(i).File);
        EXPECT_EQ(status.Applied.at(i).Checksum, SchemaSteps::Shipped().at(i).Checksum);
        EXPECT_FALSE(status.Applied.at(i).By.isEmpty());
    }
    // The start rows the station's inner joins need.
    for (const char *table : {"VORGABEN_ABTEILUNG", "VORGABEN_ANREDE", "VORGABEN_TITEL", "VORGABEN_MA_ANG_STATUS", "LAENDER", "PLZ"})
        EXPECT_EQ(db.Count(QString::fromLatin1(table)), 1) << table;

    const QStringList structure = Structure(db);
    const QMap<QString, QString> contents = Contents(db);
    EXPECT_EQ(upgrade.Upgrade(&ignore), 0);
    EXPECT_EQ(upgrade.Create(&ignore), 0);
    EXPECT_EQ(Structure(db), structure);
    EXPECT_EQ(Contents(db), contents);
}

// The station never lists employee 1 (older databases keep their administrator there). In a
// database made new, where the server numbers the people as they are saved, the first
// person saved must still reach the door.
TEST(SchemaUpgrade, TheFirstPersonSavedInANewDatabaseIsListedAtTheStation)
{
    // The id must come from the server and exceed 1. RunStation then has to list this single
    // person and store a verdict under a fresh station account.
    TestDatabase db(QStringLiteral("erste"), TestDatabase::Contents::Empty);
    TMyConnection connection;
    db.Configure(&connection);
    SchemaUpgrade upgrade(connection, db.Name());
    ASSERT_EQ(upgrade.Create(&ignore), SchemaSteps::Shipped().size());

    SeededData data;
    EmployeeSeed first;  // no number: the server picks it, as it does for the contact model
    first.nachname = QStringLiteral("Erste");
    first.abteilung = data.Department;
    first.loginname = QStringLiteral("eerste");
    const int id = SeedEmployee(db, first);
    EXPECT_GT(id, 1);
    data.WithoutPhoto << id;

    const StationRun station = RunStation(db, data, CreateAccount(db, QStringLiteral("station")));
    EXPECT_EQ(station.Listed, 1);
    EXPECT_EQ(station.Stored, StoreOutcome::Stored) << station.StoreError.toStdString();
}

// Every earlier form of the schema, with data, is recognised and brought up: the photos
// keep their versions, a station stores a verdict with its identity under the rights
// schwellwacht-datenbank grants prints, the web overview reads it, and a second upgrade
// changes nothing.
TEST(SchemaUpgrade, EveryEarlierSchemaWithDataIsBroughtUp)
{
    // The reference database in the newest form gives the structure every upgraded form must end
    // up with. The lower bound of nine keeps the loop from quietly covering fewer forms if the
    // list shrinks.
    TestDatabase reference(QStringLiteral("referenz"), TestDatabase::Contents::Newest);
    const QStringList newest = Structure(reference);
    ASSERT_GE(HistoricForms().size(), 9);
    for (const HistoricForm &form : HistoricForms()) {
        SCOPED_TRACE(form.Name.toStdString());
        TestDatabase db(QStringLiteral("alt"), TestDatabase::Contents::Empty);
        // Schema, then data, then parts after the data. The last form's stopped-script part only
        // makes sense on rows that already exist.
        LoadHistoricSchema(db, form);
        const SeededData data = SeedStationData(db);
        LoadHistoricPartsAfterData(db, form);
        // Versions are taken before the upgrade so the loop below can tell which were already
        // right.
        const QStringList versionsBefore = photoVersions(db);

        TMyConnection connection;
        db.Configure(&connection);
        SchemaUpgrade upgrade(connection, db.Name());
        const SchemaStatus before = upgrade.Status();
        // No historic form has a version table, so every one must read as Unversioned with all
        // shipped steps pending.
        EXPECT_EQ(before.State, SchemaStatus::Kind::Unversioned) << before.Found.Describe().toStdString();
        EXPECT_EQ(before.Pending.size(), SchemaSteps::Shipped().size());
        QStringList lines;
        upgrade.Upgrade([&](const QString &line) { lines << line; });
        EXPECT_TRUE(lines.first().contains(QStringLiteral("ohne Versionstabelle"))) << lines.first().toStdString();
        EXPECT_TRUE(upgrade.Status().Current());
        // Each database's name can appear inside structure lines, and the two names differ, so
        // both are replaced with "DB" before the comparison.
        EXPECT_EQ(Structure(db).join(QLatin1Char('\n')).replace(db.Name(), QStringLiteral("DB")),
                  newest.join(QLatin1Char('\n')).replace(reference.Name(), QStringLiteral("DB")));

        expectVersionsRight(db, data);
        // A version that was there stays as it was (a generated column is turned, not refilled).
        for (const QString &line : versionsBefore) {
            if (line.section(QLatin1Char(' '), 1, 1) == line.section(QLatin1Char(' '), 2, 2)) {
                EXPECT_TRUE(photoVersions(db).contains(line)) << line.toStdString();
            }
        }

        // A fresh station account must list all six, show all four photos without errors and store
        // its verdict. Its identity must then appear exactly once in ESD_MESSWERTE_KENNUNG.
        const StationRun station = RunStation(db, data, CreateAccount(db, QStringLiteral("station")));
        EXPECT_EQ(station.Listed, data.Listed().size());
        EXPECT_EQ(station.PhotosShown, data.Photos.size());
        EXPECT_TRUE(station.PhotoErrors.isEmpty()) << station.PhotoErrors.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(station.Stored, StoreOutcome::Stored) << station.StoreError.toStdString();
        EXPECT_EQ(db.Count(QStringLiteral("ESD_MESSWERTE_KENNUNG"), QStringLiteral("KENNUNG = '%1'").arg(station.Kennung)), 1);
        // The bound is at least one rather than an exact count. The seeded rows for the lowest id
        // lie 1, 7, 13 and 19 hours back, so how many fall on today depends on the clock.
        EXPECT_GE(OverviewVerdictsToday(db, CreateAccount(db, QStringLiteral("auswertung")), data.Listed().first()), 1);

        const QStringList structure = Structure(db);
        const QMap<QString, QString> contents = Contents(db);
        QStringList again;
        // A second upgrade must run nothing, say "nichts zu tun" and leave structure and checksums
        // exactly as they were.
        EXPECT_EQ(upgrade.Upgrade([&](const QString &line) { again << line; }), 0);
        EXPECT_TRUE(again.join(QLatin1Char(' ')).contains(QStringLiteral("nichts zu tun")));
        EXPECT_EQ(Structure(db), structure);
        EXPECT_EQ(Contents(db), contents);
    }
}

// The step of the waiting checks on a database that has stations: a station that knows
// the columns writes its row before the step (without them) and after it (with them), the
// overview reads both forms, and the rows the stations wrote stay.
TEST(SchemaUpgrade, TheWaitingChecksStepKeepsTheStationsRowsAndBothSidesWorkBeforeAndAfterIt)
{
    TestDatabase db(QStringLiteral("pruefungen"));
    const QString step = QStringLiteral("upgrade/2027-01-wartende-pruefungen.sql");
    const QList<SchemaStep> shipped = SchemaSteps::Shipped();
    // The step is found by file name. The ASSERT stops the test if the file is renamed, instead of
    // using an end iterator.
    const auto found = std::find_if(shipped.cbegin(), shipped.cend(), [&](const SchemaStep &s) { return s.File == step; });
    ASSERT_NE(found, shipped.cend());
    // The database as it was before the step (later steps run again; they leave what is there).
    db.Exec(QStringLiteral("ALTER TABLE ESD_STATIONEN DROP COLUMN WARTENDE_PRUEFUNGEN, DROP COLUMN AELTESTE_WARTENDE_PRUEFUNG"));
    // Uses >= so the step and every later one are pending. The later steps must then run again
    // without disturbing what is already there.
    db.Exec(QStringLiteral("DELETE FROM SCHEMA_VERSION WHERE SCHRITT >= ?"), {found->Number});

    TMyConnection connection;
    db.Configure(&connection);
    StationState state;
    state.Known = true;
    state.Station = QStringLiteral("Tor 1");
    state.TesterConnected = true;
    state.Waiting = 1;
    state.OldestWaiting = QDateTime::currentDateTime().addSecs(-120);
    state.ChecksWaiting = 2;
    state.OldestCheckWaiting = QDateTime::currentDateTime().addSecs(-600);
    // Written while the two columns are missing, so the overview shows the waiting count but 0
    // checks waiting. The one state change gives one history row.
    StationRow::Write(connection, state, {StateChange{QDateTime::currentDateTime(), QStringLiteral("Start"), true, QStringLiteral("x")}},
                      0);
    QList<StationInfo> stations = StationQueries::Stations(connection);
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations.at(0).waiting, 1);
    EXPECT_EQ(stations.at(0).checksWaiting, 0);
    EXPECT_EQ(db.Count(QStringLiteral("ESD_STATIONEN_VERLAUF")), 1);

    SchemaUpgrade upgrade(connection, db.Name());
    // With steps numbered consecutively, this is the step and all later ones. For example, with 8
    // shipped and the step as number 6, three steps run.
    EXPECT_EQ(upgrade.Upgrade(&ignore), int(shipped.size()) - found->Number + 1);
    EXPECT_TRUE(upgrade.Status().Current());
    stations = StationQueries::Stations(connection);
    ASSERT_EQ(stations.size(), 1);
    // The upgrade adds the columns but does not fill in the 2 checks the station knew of. The
    // station's row is kept, so the overview still shows 0 until the next write.
    EXPECT_EQ(stations.at(0).waiting, 1);
    EXPECT_EQ(stations.at(0).checksWaiting, 0);

    // The write after the step fills the new columns. The age of 600 s may be off by 5 s because
    // of the time the test takes between writing and reading.
    StationRow::Write(connection, state, {}, 0);
    stations = StationQueries::Stations(connection);
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations.at(0).checksWaiting, 2);
    EXPECT_NEAR(stations.at(0).checksWaitingSeconds, 600, 5);
}

TEST(SchemaUpgrade, AStepThatRanWithOtherStatementsIsRefusedAndNothingChanges)
{
    // Only the first two steps are applied. Step 2 is then replaced by a version with the same
    // number and file but other statements, so its recorded checksum no longer matches. Status
    // must report exactly that one problem, naming the step and its file. Upgrade must throw
    // ESchemaRefused, and because the structure is unchanged, the later pending steps were not run
    // either.
    TestDatabase db(QStringLiteral("geaendert"), TestDatabase::Contents::Empty);
    TMyConnection connection;
    db.Configure(&connection);
    QList<SchemaStep> steps = SchemaSteps::Shipped().mid(0, 2);
    SchemaUpgrade(connection, db.Name(), steps).Create(&ignore);

    QList<SchemaStep> changed = SchemaSteps::Shipped();
    changed[1] = SchemaSteps::Make(2, changed.at(1).File, QStringLiteral("CREATE TABLE IF NOT EXISTS ANDERS (X INT);"));
    const QStringList structure = Structure(db);
    SchemaUpgrade upgrade(connection, db.Name(), changed);
    const SchemaStatus status = upgrade.Status();
    ASSERT_EQ(status.Problems.size(), 1);
    EXPECT_TRUE(status.Problems.first().contains(QStringLiteral("Schritt 2 (upgrade/2026-12-messwerte-kennung.sql) lief am")))
        << status.Problems.first().toStdString();
    try {
        upgrade.Upgrade(&ignore);
        ADD_FAILURE() << "a changed step was accepted";
    } catch (const ESchemaRefused &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nichts geändert"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Structure(db), structure);
}

TEST(SchemaUpgrade, ADatabaseNewerThanTheProgramIsRefused)
{
    // A recorded step 99, beyond the shipped steps, makes the database newer than the program.
    // Upgrade must refuse, and Status must report that as its only problem.
    TestDatabase db(QStringLiteral("neuer"), TestDatabase::Contents::Newest);
    db.Exec(
        QStringLiteral("INSERT INTO SCHEMA_VERSION (SCHRITT, DATEI, PRUEFSUMME, AUSGEFUEHRT_AM, AUSGEFUEHRT_VON) "
                       "VALUES (99, 'upgrade/2099-01-zukunft.sql', REPEAT('a', 64), NOW(), 'x')"));
    TMyConnection connection;
    db.Configure(&connection);
    SchemaUpgrade upgrade(connection, db.Name());
    EXPECT_THROW(upgrade.Upgrade(&ignore), ESchemaRefused);
    const SchemaStatus status = upgrade.Status();
    ASSERT_EQ(status.Problems.size(), 1);
    EXPECT_TRUE(status.Problems.first().contains(QStringLiteral("neuer als dieses Programm"))) << status.Problems.first().toStdString();
}

TEST(SchemaUpgrade, ASecondRunAtTheSameTimeIsRefused)
{
    TestDatabase db(QStringLiteral("zweiter"), TestDatabase::Contents::Empty);
    LoadHistoricSchema(db, HistoricForms().first());
    TMyConnection first, second;
    db.Configure(&first);
    db.Configure(&second);
    SchemaUpgrade running(first, db.Name()), other(second, db.Name());
    bool refused = false;
    // The hook runs before each statement of the first run and tries the second run once, at
    // statement index 0. It tries again only if that attempt was not refused. The two connections
    // are separate sessions, so the second run must find the first one's lock taken, and the first
    // run must still finish to Current.
    running.BeforeStatementForTesting = [&](const SchemaStep &, int index) {
        if (index != 0 || refused)
            return;
        try {
            other.Upgrade(&ignore);
        } catch (const ESchemaRefused &e) {
            refused = e.Message().contains(QStringLiteral("arbeitet gerade noch ein Lauf"));
        }
    };
    running.Upgrade(&ignore);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(running.Status().Current());
}

TEST(SchemaUpgrade, ARunBrokenOffWhileTheServerStillWorksForItIsNamedWithHowToEndIt)
{
    TestDatabase db(QStringLiteral("abgebrochen"), TestDatabase::Contents::Empty);
    LoadHistoricSchema(db, HistoricForms().first());
    // The lock name this test expects the tool to take for this database.
    const QString lock = db.Name() + QStringLiteral(".schwellwacht-datenbank");
    // What a run stopped with Ctrl-C leaves on the server: its session with the lock,
    // still running its last statement.
    std::thread leftover([&] {
        TMyConnection session;
        db.Configure(&session);
        TMyQuery q(&session);
        q.SQL.SetText(QStringLiteral("SELECT GET_LOCK(:Name, 0), SLEEP(3)"));
        q.ParamByName(QStringLiteral("Name")).SetAsString(lock);
        q.Open();
    });
    // Polls for up to 100 × 20 ms = 2 s until the thread's session holds the lock. The holder's
    // connection id is then required to be non-empty.
    for (int i = 0; i < 100 && db.Scalar(QStringLiteral("SELECT IS_USED_LOCK(?)"), {lock}).isNull(); ++i)
        QThread::msleep(20);
    const QString holder = db.Scalar(QStringLiteral("SELECT IS_USED_LOCK(?)"), {lock}).toString();
    ASSERT_FALSE(holder.isEmpty());

    TMyConnection connection;
    db.Configure(&connection);
    QString refusal;
    // While the lock is held, the refusal must name the holding connection, its running statement
    // and the KILL statement that would end it. Joining first lets the thread's session end, so
    // the later upgrade finds the lock free.
    try {
        SchemaUpgrade(connection, db.Name()).Upgrade(&ignore);
    } catch (const ESchemaRefused &e) {
        refusal = e.Message();
    }
    leftover.join();
    EXPECT_TRUE(refusal.contains(QStringLiteral("Verbindung %1 (").arg(holder))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("SLEEP(3)"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("KILL %1;").arg(holder))) << refusal.toStdString();
    // Once the server is done with it, the same call does the work.
    SchemaUpgrade again(connection, db.Name());
    again.Upgrade(&ignore);
    EXPECT_TRUE(again.Status().Current());
}

TEST(SchemaUpgrade, CreateRefusesADatabaseWithTablesAndUpgradeAnEmptyOne)
{
    // Three cases are checked. Upgrade refuses an empty database, Create refuses a historic one,
    // and a database with an unrelated table is reported Foreign and refused. The final count
    // shows the foreign database still holds only its one table.
    TestDatabase empty(QStringLiteral("leer"), TestDatabase::Contents::Empty);
    TMyConnection connection;
    empty.Configure(&connection);
    EXPECT_THROW(SchemaUpgrade(connection, empty.Name()).Upgrade(&ignore), ESchemaRefused);

    TestDatabase old(QStringLiteral("alt"), TestDatabase::Contents::Empty);
    LoadHistoricSchema(old, HistoricForms().first());
    TMyConnection oldConnection;
    old.Configure(&oldConnection);
    EXPECT_THROW(SchemaUpgrade(oldConnection, old.Name()).Create(&ignore), ESchemaRefused);

    TestDatabase foreign(QStringLiteral("fremd"), TestDatabase::Contents::Empty);
    foreign.Exec(QStringLiteral("CREATE TABLE KUNDEN (ID INT)"));
    TMyConnection foreignConnection;
    foreign.Configure(&foreignConnection);
    SchemaUpgrade upgrade(foreignConnection, foreign.Name());
    EXPECT_EQ(upgrade.Status().State, SchemaStatus::Kind::Foreign);
    EXPECT_THROW(upgrade.Upgrade(&ignore), ESchemaRefused);
    EXPECT_EQ(foreign.Count(QStringLiteral("information_schema.TABLES"), QStringLiteral("TABLE_SCHEMA = '%1'").arg(foreign.Name())), 1);
}

// The program as an administrator runs it: status tells what is pending and what the
// account may do, upgrade brings it up, status then says it is current.
TEST(SchemaTool, StatusUpgradeStatusThroughTheProgram)
{
    TestDatabase db(QStringLiteral("programm"), TestDatabase::Contents::Empty);
    LoadHistoricSchema(db, HistoricForms().first());

    // Before the upgrade, status exits with 3 while steps are pending. It names the unversioned
    // state and a pending step file, and says the account may run them.
    Tool status = runTool(db, {QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 3) << status.out.toStdString() << status.err.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("ohne Versionstabelle"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("upgrade/2026-12-foto-version.sql"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("darf die ausstehenden Schritte ausführen"))) << status.out.toStdString();

    const Tool upgrade = runTool(db, {QStringLiteral("upgrade")});
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.out.toStdString() << upgrade.err.toStdString();
    status = runTool(db, {QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("aktuell"))) << status.out.toStdString();

    // For a known role, grants prints GRANT lines for the given host pattern and exits 0. An
    // unknown role exits 2 and lists every role with what it is for.
    const Tool grants = runTool(db, {QStringLiteral("grants"), QStringLiteral("station"), QStringLiteral("10.20.30.%")});
    EXPECT_EQ(grants.exitCode, 0);
    EXPECT_TRUE(
        grants.out.contains(QStringLiteral("GRANT INSERT ON `%1`.`ESD_MESSWERTE_KENNUNG` TO 'station'@'10.20.30.%';").arg(db.Name())))
        << grants.out.toStdString();
    const Tool unknownRole = runTool(db, {QStringLiteral("grants"), QStringLiteral("chef"), QStringLiteral("%")});
    EXPECT_EQ(unknownRole.exitCode, 2);
    // Every role with whom it is for: verwaltung and stammdaten are easily taken for each other.
    for (const char *role : {"station: für die Stationen", "verwaltung: für den Stammdatenbenutzer der Auswertung",
                             "stammdaten: für ein Programm, das Kontakte"})
        EXPECT_TRUE(unknownRole.err.contains(QString::fromUtf8(role))) << unknownRole.err.toStdString();
}

// On a station's own machine the tool takes the account from the station's settings. That
// account must never get the rights of a schema step: the refusal shows the way to an
// administrator's account instead of only the GRANT that would give them.
TEST(SchemaTool, UnderTheStationsOwnAccountTheRefusalPointsToAnAdministrator)
{
    TestDatabase db(QStringLiteral("stationskonto"), TestDatabase::Contents::Empty);
    TMyConnection connection;
    db.Configure(&connection);
    // The database is fully created, then the newest step's version row is deleted, so exactly one
    // step is pending. This assumes the steps are numbered 1 to n.
    SchemaUpgrade(connection, db.Name()).Create(&ignore);
    const int steps = int(SchemaSteps::Shipped().size());
    db.Exec(QStringLiteral("DELETE FROM SCHEMA_VERSION WHERE SCHRITT = ?"), {steps});  // the newest step is pending again
    const Account station = CreateAccount(db, QStringLiteral("station"));

    QTemporaryDir folder;
    StationSettings settings;
    settings.user = station.User;
    settings.password = station.Password;
    settings.host = db.Address().host;
    settings.port = db.Address().port;
    settings.database = db.Name();
    settings.comPort = QStringLiteral("1");
    const QString file = folder.filePath(QStringLiteral("Einstellungen.ini"));
    // The settings file holds only the station's own account, so the tool run with --einstellungen
    // logs in as the station.
    WriteSettingsFile(file, settings);

    for (const QString &command : {QStringLiteral("status"), QStringLiteral("upgrade")}) {
        SCOPED_TRACE(command.toStdString());
        QProcess process;
        process.start(QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/schwellwacht-datenbank"),
                      {QStringLiteral("--einstellungen"), file, command});
        process.closeWriteChannel();
        // The ASSERT ends the test if the tool hangs past 60 s, instead of checking partial
        // output.
        ASSERT_TRUE(process.waitForFinished(60000));
        // The message may go to stdout or stderr, so both are searched together.
        const QString said = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), command == QLatin1String("status") ? 3 : 1) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("ist das Konto der Station aus %1").arg(file))) << said.toStdString();
        EXPECT_TRUE(
            said.contains(QStringLiteral("schwellwacht-datenbank --server %1 --benutzer admin --passwort upgrade").arg(db.Address().host)))
            << said.toStdString();
    }
    // Neither command under the station account changed anything, so the newest step is still
    // pending.
    EXPECT_EQ(db.Count(QStringLiteral("SCHEMA_VERSION")), steps - 1);

    // An administrator named on the command line is told nothing of the kind, and does the work.
    const Tool admin = runTool(db, {QStringLiteral("upgrade")});
    EXPECT_EQ(admin.exitCode, 0) << admin.out.toStdString() << admin.err.toStdString();
    EXPECT_FALSE((admin.out + admin.err).contains(QStringLiteral("Konto der Station")));
    EXPECT_EQ(db.Count(QStringLiteral("SCHEMA_VERSION")), steps);
}
