/*
 * Builds station databases in the schema's earlier forms, fills them with data and inspects them
 * for the schema tool's tests. The first shipped step runs, then the form's part files from the
 * source tree's history folder. Callers then run SeedStationData and then the parts after the
 * data, because those parts expect the seeded rows. Structure and Contents turn a database into
 * sorted information_schema lines and per-table checksums so two databases or two moments can be
 * compared. CreateAccount makes a login with the shipped grants of a role, under which RunStation
 * and OverviewVerdictsToday drive the station and overview query code.
 */
#include "tests/datenbank/SchemaFixture.h"

#include "auswertung/queries/AuswertungQueries.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/YesNo.h"
#include "employees/EmployeeQueries.h"
#include "employees/PhotoFetch.h"
#include "tests/support/Seed.h"
#include "tests/support/VerdictPath.h"
#include "tools/datenbank/Grants.h"
#include "tools/datenbank/SchemaSteps.h"
#include "tools/datenbank/SqlScript.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <unistd.h>
#include <atomic>
#include <stdexcept>

namespace {

// Built from a compile-time source directory, so the history files are read from the source tree
// wherever the tests run.
const QString kHistory = QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/tests/datenbank/history");

// Runs on the administrator connection and throws std::runtime_error carrying the SQL and the
// server's error text if the statement fails. Each result row becomes one string with its cells
// joined by '|', and SQL NULL is written as the text NULL. For example, a row (MITARBEITER, 3,
// NULL) yields "MITARBEITER|3|NULL".
QStringList rows(const TestDatabase &db, const QString &sql)
{
    QSqlQuery query(db.Admin());
    if (!query.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    QStringList lines;
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i)
            cells << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// Username and Password are assigned after Configure, so the account's credentials are the ones in
// effect, whatever Configure put there.
void configure(TMyConnection &connection, const TestDatabase &db, const Account &account)
{
    db.Configure(&connection);
    connection.Username = account.User;
    connection.Password = account.Password;
}

}  // namespace

// The list is a function-local static, built once on first use; callers may keep references to its
// entries. Parts load in the order listed, so identity.sql always precedes the photo-version parts
// that come with it. Only the last form has a part after the data, loaded once seed rows exist.
const QList<HistoricForm> &HistoricForms()
{
    static const QList<HistoricForm> forms = {
        {QStringLiteral("erste Fassung"), {}, {}},
        {QStringLiteral("mit Kennung"), {QStringLiteral("identity.sql")}, {}},
        {QStringLiteral("mit Index der Auswertung"), {QStringLiteral("overview-index.sql")}, {}},
        {QStringLiteral("mit Kennung und Index"), {QStringLiteral("identity.sql"), QStringLiteral("overview-index.sql")}, {}},
        {QStringLiteral("mit berechneter Fotoversion"),
         {QStringLiteral("identity.sql"), QStringLiteral("generated-photo-version.sql")},
         {}},
        {QStringLiteral("mit berechneter Fotoversion und Index"),
         {QStringLiteral("identity.sql"), QStringLiteral("overview-index.sql"), QStringLiteral("generated-photo-version.sql")},
         {}},
        {QStringLiteral("mit berechneter Fotoversion durch das Skript"),
         {QStringLiteral("identity.sql"), QStringLiteral("overview-index.sql"), QStringLiteral("generated-photo-version-script.sql")},
         {}},
        {QStringLiteral("mit Fotoversion und Triggern"),
         {QStringLiteral("identity.sql"), QStringLiteral("overview-index.sql"), QStringLiteral("photo-version-triggers.sql")},
         {}},
        {QStringLiteral("Fotoversion halb umgestellt"),
         {QStringLiteral("identity.sql"), QStringLiteral("overview-index.sql"), QStringLiteral("generated-photo-version.sql")},
         {QStringLiteral("photo-version-script-stopped.sql")}},
    };
    return forms;
}

// Exact, case-sensitive name match over the static list. An unknown name throws rather than
// returning an empty form.
const HistoricForm &HistoricFormNamed(const QString &name)
{
    for (const HistoricForm &form : HistoricForms()) {
        if (form.Name == name)
            return form;
    }
    throw std::runtime_error(("no such form: " + name).toStdString());
}

namespace {

// Reads the whole file as UTF-8, splits it with SqlScript::Split and executes the statements in
// file order. A missing or unreadable file throws, so a misspelt part name fails the test instead
// of yielding a silently smaller schema.
void loadPart(const TestDatabase &db, const QString &file)
{
    QFile source(kHistory + QLatin1Char('/') + file);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error(("history file missing: " + file).toStdString());
    for (const SqlScript::Statement &statement : SqlScript::Split(QString::fromUtf8(source.readAll())))
        db.Exec(statement.Text);
}

}  // namespace

// Expects an empty database. Step 1 of the shipped steps is the common base of every form, and the
// form's parts are applied on top of it.
void LoadHistoricSchema(const TestDatabase &db, const HistoricForm &form)
{
    for (const SqlScript::Statement &statement : SchemaSteps::Shipped().first().Statements)
        db.Exec(statement.Text);
    for (const QString &part : form.Parts)
        loadPart(db, part);
}

// A no-op for forms whose PartsAfterData is empty, which is all but one in HistoricForms.
void LoadHistoricPartsAfterData(const TestDatabase &db, const HistoricForm &form)
{
    for (const QString &part : form.PartsAfterData)
        loadPart(db, part);
}

// Photo ids and photo-less ids are joined and sorted ascending, without removing duplicates. For
// example, photos {2, 3, 4, 5} and no photos {6, 7} give [2, 3, 4, 5, 6, 7].
QList<int> SeededData::Listed() const
{
    QList<int> ids = Photos.keys();
    ids += WithoutPhoto;
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Only the six employees of data.Department enter the returned ids. The administrator and the
// employee in "Lager" are seeded but not recorded, so a station listing of the department must
// leave them out.
SeededData SeedStationData(const TestDatabase &db, int measurements)
{
    SeededData data;
    // Ids 0 and 1 are never listed; sites keep their administrator there.
    EmployeeSeed admin;
    admin.id = 1;
    admin.nachname = QStringLiteral("Administrator");
    admin.esdMessung = QStringLiteral("N");
    SeedEmployee(db, admin);
    SeedDepartment(db, QStringLiteral("Lager"));
    const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    const QString names[] = {QStringLiteral("Adler"), QStringLiteral("Berg"), QStringLiteral("Cramer"), QStringLiteral("Dorn")};
    for (int i = 0; i < 4; ++i) {
        EmployeeSeed e;
        e.nachname = names[i];
        e.vorname = QStringLiteral("Vorname");
        e.abteilung = data.Department;
        e.loginname = names[i].toLower();
        e.personalnummer = QString::number(1000 + i);
        // Widths 48, 56, 64 and 72 make each JPEG's bytes, and so each MD5 photo version,
        // different.
        const QByteArray photo = MakeJpeg(48 + 8 * i, 64, colours[i]);
        e.foto = photo;
        // SeedEmployee's returned id keys the photo map, which is what the tests compare fetched
        // photos and versions against.
        data.Photos.insert(SeedEmployee(db, e), photo);
    }
    for (const QString &name : {QStringLiteral("Eder"), QStringLiteral("Fuchs")}) {
        EmployeeSeed e;
        e.nachname = name;
        e.abteilung = data.Department;
        e.loginname = name.toLower();
        data.WithoutPhoto << SeedEmployee(db, e);
    }
    // The employee sits in another department, so a listing of data.Department that included them
    // would show the filter is wrong.
    EmployeeSeed away;
    away.nachname = QStringLiteral("Gast");
    away.abteilung = QStringLiteral("Lager");
    away.loginname = QStringLiteral("Gast 1");
    SeedEmployee(db, away);

    // Listed always holds six ids here, so the modulo below cycles employees without dividing by
    // zero.
    const QList<int> ids = data.Listed();
    QStringList values;
    for (int i = 0; i < measurements; ++i) {
        // Every third measurement fails, starting with the first. With the default 20 this gives 7
        // failed rows (i = 0, 3, …, 18) and 13 passed rows. Row i is stamped i+1 hours back and
        // goes to ids[i % 6], so i = 0 is the first id one hour ago, failed, with a code.
        const bool passed = i % 3 != 0;
        values << QStringLiteral("(NOW() - INTERVAL %1 HOUR, %2, 'login', ' 1.0E6', ' 1.2E6', ' 9.0E5', '%3', '%4')")
                      .arg(i + 1)
                      .arg(ids.at(i % ids.size()))
                      .arg(passed ? QString() : QStringLiteral(" 36"), YesNo(passed));
    }
    // All rows go in one multi-row INSERT. It is skipped when measurements is 0, since an INSERT
    // with an empty VALUES list is not valid SQL.
    if (!values.isEmpty()) {
        db.Exec(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                               "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) VALUES ")
                + values.join(QStringLiteral(", ")));
    }
    // A customer and a supplier with their contacts, and the key store's defaults.
    db.Exec(QStringLiteral("INSERT INTO KONTAKTDATEN (FIRMA, DEBITOR, PLZ_ID) VALUES ('Kunde GmbH', 'J', '1')"));
    // MAX(KONTAKTDATEN_ID) picks the contact row just inserted, because it has the highest id so
    // far. The same holds for the supplier below.
    db.Exec(
        QStringLiteral("INSERT INTO DEBITOREN (KONTAKTDATEN_ID, DEBITORNR, DEBITOR_SEIT) SELECT MAX(KONTAKTDATEN_ID), '10001', "
                       "CURDATE() FROM KONTAKTDATEN"));
    db.Exec(QStringLiteral("INSERT INTO KONTAKTDATEN (FIRMA, KREDITOR, PLZ_ID) VALUES ('Lieferant AG', 'J', '1')"));
    db.Exec(
        QStringLiteral("INSERT INTO KREDITOREN (KONTAKTDATEN_ID, KREDITOR_NR, KREDITOR_SEIT) SELECT MAX(KONTAKTDATEN_ID), '70001', "
                       "CURDATE() FROM KONTAKTDATEN"));
    db.Exec(
        QStringLiteral("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, KLONEN) VALUES ('DEBITOR', 'STARTNUMMER', '10000', 'Ja')"));
    return data;
}

// Five information_schema queries, each row tagged with its kind and filtered by the database name
// as an SQL literal. The merged lines are sorted, so the server's row order never affects a
// comparison.
QStringList Structure(const TestDatabase &db)
{
    const QString name = SqlScript::Literal(db.Name());
    QStringList lines;
    lines +=
        rows(db, QStringLiteral("SELECT 'Spalte', TABLE_NAME, ORDINAL_POSITION, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
                                "IS_GENERATED, CHARACTER_SET_NAME, COLLATION_NAME, EXTRA FROM information_schema.COLUMNS WHERE "
                                "TABLE_SCHEMA = %1")
                     .arg(name));
    lines += rows(db, QStringLiteral("SELECT 'Index', TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE FROM "
                                     "information_schema.STATISTICS WHERE TABLE_SCHEMA = %1")
                          .arg(name));
    lines += rows(db, QStringLiteral("SELECT 'Fremdschluessel', TABLE_NAME, CONSTRAINT_NAME, REFERENCED_TABLE_NAME, DELETE_RULE FROM "
                                     "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = %1")
                          .arg(name));
    lines +=
        rows(db, QStringLiteral("SELECT 'Trigger', TRIGGER_NAME, EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_STATEMENT "
                                "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = %1")
                     .arg(name));
    lines += rows(db, QStringLiteral("SELECT 'Tabelle', TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.TABLES WHERE "
                                     "TABLE_SCHEMA = %1")
                          .arg(name));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// CHECKSUM TABLE returns "schema.table|checksum". section(…, 1) keeps the part after the first
// '|', so the key is the bare table name and the value is only the checksum. A table whose
// checksum query returns no row maps to an empty string.
QMap<QString, QString> Contents(const TestDatabase &db)
{
    QMap<QString, QString> contents;
    for (const QString &table : rows(db, QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1")
                                             .arg(SqlScript::Literal(db.Name())))) {
        const QStringList checksum = rows(db, QStringLiteral("CHECKSUM TABLE %1").arg(SqlScript::Identifier(table)));
        contents.insert(table, checksum.value(0).section(QLatin1Char('|'), 1));
    }
    return contents;
}

// The user name combines the role's first six characters, the process id and a per-process
// counter. The atomic counter keeps names distinct across calls and threads, and the pid separates
// test processes sharing a server. For example, role "auswertung" in process 4242 on its third
// call gives "auswer_4242_2".
Account CreateAccount(const TestDatabase &db, const QString &role)
{
    static std::atomic<int> counter{0};
    const Account account{QStringLiteral("%1_%2_%3").arg(role.left(6)).arg(::getpid()).arg(counter++),
                          QStringLiteral("pw-%1").arg(::getpid())};
    const QString host = QStringLiteral("127.0.0.1");
    db.Exec(QStringLiteral("CREATE USER %1@%2 IDENTIFIED BY %3")
                .arg(SqlScript::Literal(account.User), SqlScript::Literal(host), SqlScript::Literal(account.Password)));
    // The statements come from the shipped grant list for the role, so the account has exactly the
    // rights the tool prints for it.
    for (const QString &statement : Grants::Statements(Grants::Shipped(), role, db.Name(), account.User, host))
        db.Exec(statement);
    return account;
}

// Lists the department, fetches photos only for rows flagged HasPhoto, and counts decoded images
// and errors separately. With an empty listing it returns early with Stored still NotRecorded.
// Otherwise it records one passed verdict for the first listed employee.
StationRun RunStation(const TestDatabase &db, const SeededData &data, const Account &account)
{
    StationRun run;
    TMyConnection connection;
    configure(connection, db, account);
    const QList<EmployeeRow> listed = EmployeeQueries::LoadDepartment(connection, data.Department);
    run.Listed = int(listed.size());
    // As the grid does: only rows that may have a photo are fetched.
    QList<int> ids;
    for (const EmployeeRow &row : listed) {
        if (row.HasPhoto)
            ids << row.Id;
    }
    for (const FetchedPhotoImage &photo : FetchAndDecodePhotos(connection, ids, QSize(40, 50))) {
        if (!photo.Image.isNull())
            ++run.PhotosShown;
        if (!photo.Error.isEmpty())
            run.PhotoErrors << photo.Error;
    }
    if (listed.isEmpty())
        return run;

    // The journal lives in this directory, which is deleted when the function returns, so every
    // call starts with no journal.
    QTemporaryDir station;
    MeasurementVerdict verdict;
    verdict.Mitarbeiter_ID = QString::number(listed.first().Id);
    verdict.Name = listed.first().Loginname;
    verdict.Measurement = TesterMeasurement{QStringLiteral(" 1.0E6"), QStringLiteral(" 1.1E6"), QStringLiteral(" 9.0E5"), QString(), true};
    // The station's road: journaled by the verdict writer, written by the database worker.
    VerdictPath path(WorkerSettingsOf(connection), station.filePath(QStringLiteral("Messungen-Journal.txt")));
    run.Kennung = path.Record(verdict);
    run.StoreError = path.reason;
    // Stored is checked before SetAside. An identity found in neither list counts as
    // RecordedLocally, meaning it reached only the journal.
    run.Stored = path.written.contains(run.Kennung)    ? StoreOutcome::Stored
                 : path.setAside.contains(run.Kennung) ? StoreOutcome::SetAside
                                                       : StoreOutcome::RecordedLocally;
    return run;
}

// Scans today's rows with AbsenceKind::Shown for the id and returns -1 if the employee is not
// listed, so absence is distinguished from zero verdicts.
int OverviewVerdictsToday(const TestDatabase &db, const Account &account, int employee)
{
    TMyConnection connection;
    configure(connection, db, account);
    AuswertungQueries queries(connection);
    for (const TodayEmployee &row : queries.Today(QDate::currentDate(), AbsenceKind::Shown)) {
        if (row.id == employee)
            return row.verdicts;
    }
    return -1;
}
