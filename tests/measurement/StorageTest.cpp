/*
 * Drives VerdictPath stations against the test database registered as "storage" and checks three
 * things: the rows in ESD_MESSWERTE_SCHUHE, the DATUM_ESD_MESSUNG date on MITARBEITER, and what
 * the journal file still holds. Before each test the Storage fixture resets the data, drops the
 * blocking trigger, fixes the clock at kMoment and seeds employee 12 with kEarlier. Station
 * chooses connection settings for a reachable server, a refused port or a one-second lock wait.
 * Tests record or replay verdicts and compare Rows() with RowOf() of the expected verdicts.
 * PreparedStatements reads the server's general log to see the exact statements that were
 * prepared.
 */
#include "measurement/logic/VerdictWriter.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "db/YesNo.h"
#include "measurement/logic/MeasurementStore.h"
#include "platform/Clock.h"
#include "tests/support/StationDatabase.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/VerdictPath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>

#include <vector>

namespace {

// The two statements exactly as the station has always sent them, blanks included.
const QString kInsertAsSent = QStringLiteral(
    "INSERT INTO ESD_MESSWERTE_SCHUHE SET ZEITSTEMPEL      = :Zeitstempel,     MITARBEITER_ID   = :Mitarbeiter_ID,  NAME             = "
    ":Name,            MESSWERT_SCHUH_L = :Messwert1,       MESSWERT_SCHUH_R = :Messwert2,       MESSWERT_ARMBAND = :Messwert3,       "
    "FEHLERCODE       = :Fehlercode,      MESSWERTE_OK     = :Messwerte_OK     ");
// The real update is expected to start with this text, once its markers become "?", followed
// directly by "AND (". The trailing blank here is what separates the parameter from AND.
const QString kUpdateAsSent = QStringLiteral(
    "UPDATE MITARBEITER SET                  DATUM_ESD_MESSUNG     = :Zeitstempel    WHERE MITARBEITER_ID  = :Mitarbeiter_ID ");

// The station's fixed clock for most tests, set in SetUp; expected rows and dates are built from
// it.
const QDateTime kMoment(QDate(2025, 3, 4), QTime(7, 15, 2));
// The date employee 12 is seeded with; a failure or a refused pass must leave it unchanged.
const QDateTime kEarlier(QDate(2025, 3, 3), QTime(6, 0, 0));
// Rows and RowOf both format times with this, so comparisons go to the second and drop
// milliseconds.
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// An entry as a station without verdict identities journaled it: numbered, no UUID.
void WriteLegacyEntry(const QString &path, const StampedVerdict &stamped)
{
    // The entry carries an empty identity when built with QString() as in the legacy test, so a
    // replay can only match it by its values.
    const MeasurementVerdict &v = stamped.Verdict;
    const QByteArray payload = QJsonDocument(QJsonObject{
                                                 {QStringLiteral("Eintrag"), 1},
                                                 {QStringLiteral("ZEITSTEMPEL"), stamped.Zeitstempel.toString(kFormat)},
                                                 {QStringLiteral("DATUM_ESD_MESSUNG"), stamped.DatumEsdMessung.toString(kFormat)},
                                                 {QStringLiteral("MITARBEITER_ID"), v.Mitarbeiter_ID},
                                                 {QStringLiteral("NAME"), v.Name},
                                                 {QStringLiteral("MESSWERT_SCHUH_L"), v.Measurement.sWert_Schuh_L},
                                                 {QStringLiteral("MESSWERT_SCHUH_R"), v.Measurement.sWert_Schuh_R},
                                                 {QStringLiteral("MESSWERT_ARMBAND"), v.Measurement.sWert_Armband},
                                                 {QStringLiteral("FEHLERCODE"), v.Measurement.sMessung_Fehlercode},
                                                 {QStringLiteral("MESSWERTE_OK"), YesNo(v.Measurement.bMesswert_OK)},
                                             })
                                   .toJson(QJsonDocument::Compact);
    QFile file(path);
    // A fatal assertion here returns only from this helper, so the caller's next step still runs
    // on failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One line per entry: compact JSON, a tab, the first 16 hex digits of the payload's SHA-256,
    // and a newline; the legacy test's Replay reads such a line as one entry.
    file.write(payload + '\t' + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex().left(16) + '\n');
}

// Runs during static initialization, so the "storage" database is registered before any test; the
// flag itself is never read.
[[maybe_unused]] const bool g_database = UseStationDatabase(QStringLiteral("storage"));

// Copies the texts exactly as given, leading blanks included, since RowOf compares them verbatim
// with the stored columns.
MeasurementVerdict Verdict(const QString &id, const QString &name, const QString &l, const QString &r, const QString &a,
                           const QString &code, bool ok)
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = id;
    v.Name = name;
    v.Measurement.sWert_Schuh_L = l;
    v.Measurement.sWert_Schuh_R = r;
    v.Measurement.sWert_Armband = a;
    v.Measurement.sMessung_Fehlercode = code;
    v.Measurement.bMesswert_OK = ok;
    return v;
}

// Employee 12 passes with three values and no code; the name parameter lets tests tell rows apart
// when checking order.
MeasurementVerdict Pass(const QString &name = QStringLiteral("mueller"))
{
    return Verdict(QStringLiteral("12"), name, QStringLiteral(" 1.2E6"), QStringLiteral(" 8.5E5"), QStringLiteral(" 3.3E6"), QString(),
                   true);
}

// The left shoe reads " OVR" with code " 8" and the verdict fails, so no date update is expected.
MeasurementVerdict Failure(const QString &name = QStringLiteral("mueller"))
{
    return Verdict(QStringLiteral("12"), name, QStringLiteral(" OVR"), QStringLiteral(" 8.5E5"), QStringLiteral(" 3.3E6"),
                   QStringLiteral(" 8"), false);
}

// The row a verdict should leave, in the columns' order.
QStringList RowOf(const MeasurementVerdict &v, const QDateTime &moment)
{
    // Must list the columns in the same order Rows() selects them; the OK flag becomes "J" or "N"
    // and the moment is cut to whole seconds.
    return {moment.toString(kFormat),
            v.Mitarbeiter_ID,
            v.Name,
            v.Measurement.sWert_Schuh_L,
            v.Measurement.sWert_Schuh_R,
            v.Measurement.sWert_Armband,
            v.Measurement.sMessung_Fehlercode,
            v.Measurement.bMesswert_OK ? QStringLiteral("J") : QStringLiteral("N")};
}

// The station's way for a verdict, to the test server, reachable or not.
class Station : public VerdictPath {
public:
    // Reachable uses the test server as configured, Unreachable a refused port, and ShortLockWait
    // the normal server with row-lock waits cut to one second.
    enum class Server { Reachable, Unreachable, ShortLockWait };

    explicit Station(const QString &journal, Server server = Server::Reachable) : VerdictPath(settingsFor(server), journal) {}

private:
    static ConnectionSettings settingsFor(Server server)
    {
        // Starts from the same configuration the test database uses, so the station writes into
        // this test's own tables.
        TMyConnection connection;
        StationDatabase(QStringLiteral("storage")).Configure(&connection);
        if (server == Server::Unreachable)
            connection.Port = 1;  // nothing listens there: every connect is refused at once
        ConnectionSettings settings = WorkerSettingsOf(connection);
        // Each worker session runs this on connect; a held row lock then fails the write after
        // about one second instead of the server's default wait.
        if (server == Server::ShortLockWait)
            settings.InitStatements << QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1");
        return settings;
    }
};

// The statements the server was asked to prepare while this lives (the server's general
// log, as a table), on connections opened to this test's own database: the log is the whole
// server's, and other test programs run beside this one.
class PreparedStatements {
public:
    PreparedStatements()
    {
        // Sends the general log to mysql.general_log so Like() can query it; this is global and
        // also affects other programs on the server.
        Db().Exec(QStringLiteral("SET GLOBAL log_output = 'TABLE'"));
        Db().Exec(QStringLiteral("SET GLOBAL general_log = 'ON'"));
        // Taken from the server's clock with microseconds, because the station's Clock is fixed to
        // a test moment and cannot bound the log's event_time.
        m_since = Db().Scalar(QStringLiteral("SELECT NOW(6)")).toDateTime();
    }
    // Only turns the log off; log_output stays TABLE.
    ~PreparedStatements() { Db().Exec(QStringLiteral("SET GLOBAL general_log = 'OFF'")); }
    QStringList Like(const QString &pattern) const
    {
        QSqlQuery query(Db().Admin());
        // The subquery keeps threads whose Connect entry since m_since names this test's database,
        // so only connections opened after construction count. A Station must therefore be built
        // after this object, as the statement test does.
        query.prepare(
            QStringLiteral("SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log WHERE command_type = 'Prepare' "
                           "AND event_time >= ? AND CONVERT(argument USING utf8mb4) LIKE ? "
                           "AND thread_id IN (SELECT thread_id FROM mysql.general_log WHERE command_type = 'Connect' "
                           "AND event_time >= ? AND CONVERT(argument USING utf8mb4) LIKE ?) ORDER BY event_time"));
        query.addBindValue(m_since);
        query.addBindValue(pattern);
        query.addBindValue(m_since);
        query.addBindValue(QStringLiteral("% on %1 %").arg(Db().Name()));
        QStringList statements;
        // A failed query yields an empty list, which the callers' ASSERT_FALSE(isEmpty()) turns
        // into a failure.
        if (query.exec())
            while (query.next())
                statements << query.value(0).toString();
        return statements;
    }

private:
    static TestDatabase &Db() { return StationDatabase(QStringLiteral("storage")); }
    QDateTime m_since;
};

class Storage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Dropping the trigger here as well as in TearDown clears a trigger left by a test that
        // stopped early.
        Db().ResetData();
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS MITARBEITER_GESPERRT"));
        // The clock is fixed before the seed, so every verdict recorded in a test gets kMoment
        // unless the test moves it.
        Clock::SetFixedForTesting(kMoment);
        Employee(12, QStringLiteral("mueller"), kEarlier);
    }
    void TearDown() override
    {
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS MITARBEITER_GESPERRT"));
        Clock::ResetForTesting();
    }

    static TestDatabase &Db() { return StationDatabase(QStringLiteral("storage")); }
    QString JournalPath() const { return dir.filePath(QStringLiteral("Messungen-Journal.txt")); }

    static void Employee(int id, const QString &login, const QDateTime &datum)
    {
        // An invalid datum binds a typed null QVariant, which stores SQL NULL; the "no date yet"
        // case relies on this.
        Db().Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME, ESD_MESSUNG, "
                                 "DATUM_ESD_MESSUNG) VALUES (?, 1, ?, 'J', ?)"),
                  {id, login, datum.isValid() ? QVariant(datum) : QVariant(QMetaType::fromType<QDateTime>())});
    }
    static QDateTime Datum(int id)
    {
        return Db().Scalar(QStringLiteral("SELECT DATUM_ESD_MESSUNG FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {id}).toDateTime();
    }
    // Ordered by MESSUNG_ID, so rows come back in the order they were inserted, not in the order
    // of their timestamps. The first column is reformatted with kFormat and the other seven are
    // read as text.
    static std::vector<QStringList> Rows()
    {
        QSqlQuery query(Db().Admin());
        query.exec(
            QStringLiteral("SELECT ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                           "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK FROM ESD_MESSWERTE_SCHUHE ORDER BY MESSUNG_ID"));
        std::vector<QStringList> rows;
        while (query.next()) {
            QStringList row{query.value(0).toDateTime().toString(kFormat)};
            for (int i = 1; i < 8; ++i)
                row << query.value(i).toString();
            rows.push_back(row);
        }
        return rows;
    }
    // A live server that refuses every change of an employee row.
    static void BlockEmployeeUpdates()
    {
        // Fails every UPDATE on MITARBEITER while INSERTs elsewhere still work; the refusal test
        // looks for this message text in station.reason.
        Db().Exec(
            QStringLiteral("CREATE TRIGGER MITARBEITER_GESPERRT BEFORE UPDATE ON MITARBEITER FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mitarbeiter gesperrt'"));
    }

    // Holds the journal files; it and its contents are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

struct VerdictCase {
    // A description only; test names come from CaseName.
    const char *what;
    // For any id other than 12, the test first creates that employee row.
    int id;
    const char *login;  // of the employee or guest record
    MeasurementVerdict verdict;
};

std::string CaseName(const ::testing::TestParamInfo<VerdictCase> &info)
{
    // Indexed by position, so this list must follow the order of the values in
    // INSTANTIATE_TEST_SUITE_P; a fifth case would read past its end.
    static const char *const names[] = {"Pass", "Failure", "NoChannelLines", "Guest"};
    return names[info.index];
}

class StoredVerdict : public Storage, public ::testing::WithParamInterface<VerdictCase> {};

}  // namespace

TEST_P(StoredVerdict, WritesOneRowAndStampsTheDateOnlyOnAPass)
{
    const VerdictCase &c = GetParam();
    // Employee 12 already exists from SetUp; seeding it again would insert a second row with the
    // same id.
    if (c.id != 12)
        Employee(c.id, QString::fromUtf8(c.login), kEarlier);
    Station station(JournalPath());

    const QString identity = station.Record(c.verdict);
    // The identity returned by Record must be the only one reported as written.
    EXPECT_EQ(station.written, QStringList{identity}) << station.reason.toStdString();
    EXPECT_EQ(Rows(), std::vector<QStringList>{RowOf(c.verdict, kMoment)});
    // Only a pass moves the date to kMoment; a failure leaves the seeded kEarlier.
    EXPECT_EQ(Datum(c.id), c.verdict.Measurement.bMesswert_OK ? kMoment : kEarlier);
    EXPECT_EQ(station.writer->PendingCount(), 0);
    EXPECT_TRUE(TMeasurementJournal(JournalPath()).IsEmpty());
}

// The third case has empty values and code " -10"; the guest case stores the typed name under
// record 7 with login "Gast01".
INSTANTIATE_TEST_SUITE_P(Verdicts, StoredVerdict,
                         ::testing::Values(VerdictCase{"pass: J, no code, the values with their leading blanks", 12, "mueller", Pass()},
                                           VerdictCase{"failure: N and the code", 12, "mueller", Failure()},
                                           VerdictCase{"button released too early, no channel lines: empty texts", 12, "mueller",
                                                       Verdict(QStringLiteral("12"), QStringLiteral("mueller"), QString(), QString(),
                                                               QString(), QStringLiteral(" -10"), false)},
                                           VerdictCase{
                                               "guest: the typed name under the guest record's id", 7, "Gast01",
                                               Verdict(QStringLiteral("7"), QStringLiteral("Besucherin Jäger"), QStringLiteral(" 2.0E6"),
                                                       QStringLiteral(" 2.1E6"), QStringLiteral(" 9.9E5"), QString(), true)}),
                         CaseName);

// What the server is asked, read from its own log: the station's statements as they have
// always been sent (each marker the driver's "?").
TEST_F(Storage, SendsTheStationsOwnStatements)
{
    // Turns each :Name marker into "?", since the log records the statement as the driver prepared
    // it.
    const auto asPrepared = [](QString statement) {
        return statement.replace(QRegularExpression(QStringLiteral(":[A-Za-z_0-9]+")), QStringLiteral("?"));
    };
    // Both sides are trimmed because kInsertAsSent ends in blanks that the comparison should not
    // depend on.
    const auto trimmed = [](QStringList statements) {
        for (QString &statement : statements)
            statement = statement.trimmed();
        return statements;
    };
    PreparedStatements server;
    Station station(JournalPath());
    // The fresh journal has nothing to replay, so nothing is written before the two records.
    ASSERT_EQ(station.written.size(), 0);
    // Both verdicts insert rows, but only the Pass updates the employee, so the update list
    // depends on it.
    station.Record(Failure());
    station.Record(Pass());
    ASSERT_EQ(station.written.size(), 2) << station.reason.toStdString();

    const QStringList inserts = trimmed(server.Like(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE SET%")));
    ASSERT_FALSE(inserts.isEmpty());
    for (const QString &insert : inserts)
        EXPECT_EQ(insert, asPrepared(kInsertAsSent).trimmed());
    // The station's update, with the guard that keeps a later date (see the date table).
    const QStringList updates = trimmed(server.Like(QStringLiteral("UPDATE MITARBEITER SET %DATUM_ESD_MESSUNG%")));
    ASSERT_FALSE(updates.isEmpty());
    for (const QString &update : updates)
        EXPECT_TRUE(update.startsWith(asPrepared(kUpdateAsSent) + QStringLiteral("AND ("))) << update.toStdString();
}

TEST_F(Storage, ARefusalThatStaysSetsTheVerdictAsideAndItGoesInOnceWhenPutBack)
{
    BlockEmployeeUpdates();
    Station station(JournalPath());

    // The insert and the update run together; the trigger fails the update, so the verdict is set
    // aside rather than kept pending.
    const QString refused = station.Record(Pass(QStringLiteral("zuerst")));
    EXPECT_EQ(station.setAside, QStringList{refused});
    EXPECT_TRUE(station.written.isEmpty());
    EXPECT_TRUE(station.reason.contains(QStringLiteral("Mitarbeiter gesperrt"))) << station.reason.toStdString();
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), 0);  // the insert was rolled back
    EXPECT_EQ(Datum(12), kEarlier);
    EXPECT_EQ(station.writer->PendingCount(), 0);
    EXPECT_EQ(station.writer->SetAsideCounts().Refused, 1);

    // It holds up nothing: the failure after it needs no update and goes in.
    Clock::SetFixedForTesting(kMoment.addSecs(30));
    const QString after = station.Record(Failure(QStringLiteral("danach")));
    EXPECT_EQ(station.written, QStringList{after});

    // The administrator mends the cause and puts it back: written once, at its own moment.
    Db().Exec(QStringLiteral("DROP TRIGGER MITARBEITER_GESPERRT"));
    // Both the returned count and the writer's Refused count show the entry moved back out of the
    // set-aside state.
    EXPECT_EQ(TMeasurementJournal(JournalPath()).PutBack({refused}), 1);
    EXPECT_EQ(station.writer->SetAsideCounts().Refused, 0);
    // The second Replay returns 0, proving the put-back verdict is written only once.
    EXPECT_EQ(station.Replay(), 1);
    EXPECT_EQ(station.Replay(), 0);
    // Rows follow insertion order: the later failure first, then the put-back pass still stamped
    // with its original kMoment.
    EXPECT_EQ(Rows(), (std::vector<QStringList>{RowOf(Failure(QStringLiteral("danach")), kMoment.addSecs(30)),
                                                RowOf(Pass(QStringLiteral("zuerst")), kMoment)}));
    EXPECT_EQ(Datum(12), kMoment);
}

TEST_F(Storage, AVerdictWaitingForARowLockIsWrittenOnceTheLockIsGone)
{
    // Another program holds the employee's row; the station's wait for it runs out.
    QSqlDatabase holder = QSqlDatabase::cloneDatabase(Db().Admin(), QStringLiteral("lock-holder"));
    holder.setDatabaseName(Db().Name());
    ASSERT_TRUE(holder.open());
    {
        Station station(JournalPath(), Station::Server::ShortLockWait);
        QSqlQuery lock(holder);
        ASSERT_TRUE(holder.transaction());
        // FOR UPDATE inside the open transaction holds employee 12's row, which the pass's date
        // update needs.
        ASSERT_TRUE(lock.exec(QStringLiteral("SELECT * FROM MITARBEITER WHERE MITARBEITER_ID = 12 FOR UPDATE")));

        station.Record(Pass());
        EXPECT_TRUE(station.written.isEmpty());
        EXPECT_GE(station.waits, 1) << station.reason.toStdString();
        // While the lock is held the verdict stays pending and is not counted as refused; a lock
        // timeout is waited out, not set aside.
        EXPECT_EQ(station.Replay(), 0);  // still locked
        EXPECT_EQ(station.writer->PendingCount(), 1);
        EXPECT_EQ(station.writer->SetAsideCounts().Refused, 0);
        // Rollback ends the transaction and releases the row lock, so the next Replay can write.
        holder.rollback();

        EXPECT_EQ(station.Replay(), 1);
    }
    // The station is destroyed at the closing brace, and holder is reset to an empty handle before
    // removeDatabase. Qt warns if a connection is removed while a handle to it is still in use.
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));

    EXPECT_EQ(Rows(), std::vector<QStringList>{RowOf(Pass(), kMoment)});
    EXPECT_EQ(Datum(12), kMoment);
    EXPECT_EQ(TMeasurementJournal(JournalPath()).CountSetAside().Refused, 0);
}

TEST_F(Storage, TwoEqualVerdictsInTheSameSecondAreTwoRows)
{
    {
        // The unreachable station journals both verdicts; the reachable station built next replays
        // them.
        Station away(JournalPath(), Station::Server::Unreachable);
        away.Record(Failure());
        away.Record(Failure());
        EXPECT_TRUE(away.written.isEmpty());
    }
    // Equal values at the same second still give two rows, because each journaled verdict has its
    // own identity.
    EXPECT_EQ(Station(JournalPath()).Replay(), 2);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{RowOf(Failure(), kMoment), RowOf(Failure(), kMoment)}));
}

TEST_F(Storage, APassIsStoredWithoutTheCodeOfAnEarlierFailure)
{
    // The same measurement first failed with 36, then passed: the pass carries no code.
    MeasurementVerdict pass = Pass();
    // A stale code from an earlier failed attempt stays on a verdict that passes.
    pass.Measurement.sMessung_Fehlercode = QStringLiteral(" 36");
    // A temporary station journals the first copy and is destroyed at the end of this statement.
    Station(JournalPath(), Station::Server::Unreachable).Record(pass);
    Station station(JournalPath());
    // Record writes the journal's entry before the new verdict, so two rows are written, both
    // without the " 36" code.
    station.Record(pass);  // the journal's first, then this one
    EXPECT_EQ(station.written.size(), 2);

    EXPECT_EQ(Rows(), (std::vector<QStringList>{RowOf(Pass(), kMoment), RowOf(Pass(), kMoment)}));
}

TEST_F(Storage, AReplayFindsTheRowOfACommitWhoseAnswerWasLost)
{
    // The state after a COMMIT that went through while its answer was lost: the station
    // kept the verdict in its journal, and its row and identity are in the tables.
    Clock::SetFixedForTesting(kMoment.addMSecs(678));
    Station(JournalPath(), Station::Server::Unreachable).Record(Pass());
    const QString otherJournal = dir.filePath(QStringLiteral("anderes-Journal.txt"));
    // The same stamped entry, identity included, is copied into a second journal; replaying that
    // copy plays the commit whose answer was lost.
    TMeasurementJournal(otherJournal).Append(TMeasurementJournal(JournalPath()).Read().Pending.at(0).Stamped);
    ASSERT_EQ(Station(otherJournal).Replay(), 1);

    // The replay counts the entry as done but adds no row, because its identity is already in
    // ESD_MESSWERTE_KENNUNG.
    EXPECT_EQ(Station(JournalPath()).Replay(), 1);
    EXPECT_EQ(Rows(), std::vector<QStringList>{RowOf(Pass(), kMoment)});
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_MESSWERTE_KENNUNG")), 1);
    EXPECT_TRUE(TMeasurementJournal(JournalPath()).IsEmpty());
}

TEST_F(Storage, EntriesOfAnOlderVersionAreRecognisedByTheirValues)
{
    // Journaled before verdicts had an identity, and its row is already there.
    const StampedVerdict legacy{Pass(), kMoment, kMoment, QString()};
    WriteLegacyEntry(dir.filePath(QStringLiteral("vorher.txt")), legacy);
    ASSERT_EQ(Station(dir.filePath(QStringLiteral("vorher.txt"))).Replay(), 1);
    WriteLegacyEntry(JournalPath(), legacy);

    // With no identity to look up, the replay matches the existing row by its values and counts
    // the entry without inserting a second row.
    EXPECT_EQ(Station(JournalPath()).Replay(), 1);
    EXPECT_EQ(Rows(), std::vector<QStringList>{RowOf(Pass(), kMoment)});
}

TEST_F(Storage, ADatabaseWithoutTheIdentityTableStillTakesEveryVerdictOnce)
{
    // The verdicts are still written without the identity table; Replay returning 0 shows nothing
    // was left pending.
    Db().Exec(QStringLiteral("DROP TABLE ESD_MESSWERTE_KENNUNG"));
    Station station(JournalPath());
    station.Record(Pass());
    station.Record(Failure());
    EXPECT_EQ(station.Replay(), 0);
    // Restores the dropped table with its unique key and cascading foreign key. The written list
    // is then checked, having been filled by the two Record calls above.
    Db().Exec(
        QStringLiteral("CREATE TABLE ESD_MESSWERTE_KENNUNG (MESSUNG_ID INT NOT NULL PRIMARY KEY, "
                       "KENNUNG CHAR(36) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, "
                       "UNIQUE KEY UX_MESSWERTE_KENNUNG (KENNUNG), FOREIGN KEY (MESSUNG_ID) "
                       "REFERENCES ESD_MESSWERTE_SCHUHE (MESSUNG_ID) ON DELETE CASCADE) ENGINE=InnoDB"));

    EXPECT_EQ(station.written.size(), 2) << station.reason.toStdString();
    EXPECT_EQ(Rows(), (std::vector<QStringList>{RowOf(Pass(), kMoment), RowOf(Failure(), kMoment)}));
}

// The date of last measurement only moves forward, whether the pass is written at once or
// waited in the journal, and whatever the station's clock did meanwhile; only a date the
// colour rule would never show green (further ahead than a clock may run) gives way.
TEST_F(Storage, ThePassDateOnlyMovesForwardUnlessItLiesInTheFuture)
{
    struct Case {
        const char *what;
        QDateTime before;   // DATUM_ESD_MESSUNG as the row has it
        QDateTime pass;     // the verdict's moment
        QDateTime writing;  // the station's clock when the row is written
        QDateTime after;
    };
    // With before=later and writing=later+10 min, later is not ahead of the clock, so it stays.
    // With writing=kMoment, later is an hour ahead and gives way to kMoment. A date 120 s ahead is
    // kept, so the limit lies between two minutes and an hour.
    const QDateTime later = kMoment.addSecs(3600);
    const QList<Case> cases = {
        {"no date yet", QDateTime(), kMoment, kMoment, kMoment},
        {"an older date", kEarlier, kMoment, kMoment, kMoment},
        {"a replay after another station's later pass", later, kMoment, later.addSecs(600), later},
        {"written at once after the clock was put back two minutes", kMoment.addSecs(120), kMoment, kMoment, kMoment.addSecs(120)},
        {"a date tomorrow, which no frame shows green", kMoment.addDays(1), kMoment, kMoment, kMoment},
        {"a date an hour ahead of the station's clock", later, kMoment, kMoment, kMoment},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Db().Exec(QStringLiteral("UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = ? WHERE MITARBEITER_ID = 12"),
                  {c.before.isValid() ? QVariant(c.before) : QVariant(QMetaType::fromType<QDateTime>())});
        // Each entry gets its own identity "datum-N", so later cases are not mistaken for rows
        // that earlier cases wrote.
        TMeasurementJournal(JournalPath()).Append(StampedVerdict{Pass(), c.pass, c.pass, QStringLiteral("datum-%1").arg(++number)});
        Clock::SetFixedForTesting(c.writing);
        EXPECT_EQ(Station(JournalPath()).Replay(), 1);
        EXPECT_EQ(Datum(12), c.after);
    }
    // Every case writes its row whether or not the date moved, so there is one row per case.
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), int(cases.size()));
}

TEST_F(Storage, ATornJournalLineIsSkippedAndTheOthersArriveInOrder)
{
    TMeasurementJournal journal(JournalPath());
    journal.Append(StampedVerdict{Failure(QStringLiteral("eins")), kMoment, kMoment, QStringLiteral("eins")});
    // Here Zeitstempel and DatumEsdMessung differ by a second; the expected row uses the
    // Zeitstempel, kMoment+10 s.
    journal.Append(StampedVerdict{Pass(QStringLiteral("zwei")), kMoment.addSecs(10), kMoment.addSecs(11), QStringLiteral("zwei")});
    {
        QFile file(JournalPath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Written without a newline; the entry appended next must still arrive.
        file.write("{\"DATUM_ESD_MESSUNG\":\"2025-03-04 07:1");  // power lost mid-write
    }
    journal.Append(StampedVerdict{Failure(QStringLiteral("drei")), kMoment.addSecs(20), kMoment.addSecs(20), QStringLiteral("drei")});

    Station station(JournalPath());
    // Recording a new verdict first drains the journal in order, skipping the torn line, and then
    // writes "vier".
    station.Record(Pass(QStringLiteral("vier")));
    EXPECT_EQ(station.written.size(), 4);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{
                          RowOf(Failure(QStringLiteral("eins")), kMoment), RowOf(Pass(QStringLiteral("zwei")), kMoment.addSecs(10)),
                          RowOf(Failure(QStringLiteral("drei")), kMoment.addSecs(20)), RowOf(Pass(QStringLiteral("vier")), kMoment)}));
    // The same journal object is reused; IsEmpty shows the file holds no entry afterwards.
    EXPECT_TRUE(journal.IsEmpty());
}

TEST_F(Storage, AStationThatCannotReachItsServerKeepsTheVerdictAndNeverThrows)
{
    Station away(JournalPath(), Station::Server::Unreachable);
    away.Record(Pass());
    away.Record(Failure());

    EXPECT_TRUE(away.written.isEmpty());
    // At least one wait is reported, and the reason is not empty.
    EXPECT_GE(away.waits, 1);
    EXPECT_FALSE(away.reason.isEmpty());
    // Both verdicts stay pending for a later replay, and nothing is counted as refused.
    EXPECT_EQ(away.writer->PendingCount(), 2);  // the server was away, not refusing: nothing set aside
    EXPECT_EQ(away.writer->SetAsideCounts().Refused, 0);
    // Only a stored verdict has no notice; each other outcome has a non-empty one.
    EXPECT_TRUE(TMeasurementStore::Notice(StoreOutcome::Stored).isEmpty());
    for (StoreOutcome told : {StoreOutcome::RecordedLocally, StoreOutcome::HeldInMemory, StoreOutcome::SetAside, StoreOutcome::NotRecorded})
        EXPECT_FALSE(TMeasurementStore::Notice(told).isEmpty());
}

// A guest types an emoji: the journal keeps it and the row gets it, not a "?".
TEST_F(Storage, AFourByteCharacterInANameArrivesIntact)
{
    // The emoji lies outside the Basic Multilingual Plane and takes four bytes in UTF-8, which a
    // 3-byte utf8 column or session would turn into "?".
    const QString name = QStringLiteral("Zoë \U0001F600");
    Station station(JournalPath());
    // Record 7 is the guest record; the values are empty and the verdict fails, so only the name
    // matters here.
    station.Record(Verdict(QStringLiteral("7"), name, QString(), QString(), QString(), QString(), false));
    ASSERT_EQ(station.written.size(), 1) << station.reason.toStdString();
    // Compared as bytes: the test's own connection may not speak utf8mb4.
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT HEX(NAME) FROM ESD_MESSWERTE_SCHUHE")).toString(),
              QString::fromLatin1(name.toUtf8().toHex().toUpper()));
    // Whatever the driver chose: the worker's connection speaks utf8mb4 both ways.
    EXPECT_EQ(station.SessionValues(QStringLiteral("SELECT @@character_set_client, @@character_set_connection, @@character_set_results")),
              QStringList(3, QStringLiteral("utf8mb4")));
}
