/*
 * Brings a station database up to the steps of this program, or fills a new, empty one, one run
 * per database at a time. Upgrade and Create both follow the same order: take a server-side named
 * lock, classify the database and compare its SCHEMA_VERSION rows with m_steps (Status), refuse on
 * any problem or missing right, then run the pending steps in list order (run). Each step is
 * recorded only after it ends, so an interrupted run leaves every earlier step recorded and
 * repeats the broken one next time. The lock is released by a scope guard on both return and
 * throw.
 */
#include "tools/datenbank/SchemaUpgrade.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "tools/datenbank/ProgramSteps.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlQuery>

namespace {

// One run at a time per database: a second one is refused, not queued.
const QString kLockSuffix = QStringLiteral(".schwellwacht-datenbank");

QString shortSum(const QString &checksum)
{
    return checksum.left(12);
}

// Formats with one decimal and a German comma: 1234 ms gives "1,2 s".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" s");
}

}  // namespace

QString DescribeStep(int number, const QString &file)
{
    return QStringLiteral("Schritt %1 (%2)").arg(number).arg(file);
}

// Because Applied is ordered by number, the last entry is the highest recorded step; it is 0 when
// nothing is recorded.
int SchemaStatus::Version() const
{
    return Applied.isEmpty() ? 0 : Applied.last().Number;
}

SchemaUpgrade::SchemaUpgrade(TMyConnection &connection, QString database, QList<SchemaStep> steps)
    : m_connection(connection), m_database(std::move(database)), m_steps(std::move(steps))
{
}

// The classification checks a present SCHEMA_VERSION table first, so a versioned database is never
// judged by its other tables; only a versioned database has Applied rows to check.
SchemaStatus SchemaUpgrade::Status()
{
    SchemaStatus status;
    status.StepCount = int(m_steps.size());
    status.Found = LegacySchema::Read(m_connection);
    if (status.Found.Tables.contains(SchemaHistory::kTable)) {
        status.State = SchemaStatus::Kind::Versioned;
        status.Applied = SchemaHistory::Read(m_connection);
    } else if (status.Found.Empty()) {
        status.State = SchemaStatus::Kind::Empty;
    } else if (status.Found.IsStationDatabase()) {
        status.State = SchemaStatus::Kind::Unversioned;
    } else {
        status.State = SchemaStatus::Kind::Foreign;
        status.Problems << QStringLiteral("Die Datenbank %1 ist keine Datenbank der Station: es fehlen die Tabellen %2.")
                               .arg(m_database, status.Found.MissingTables.join(QStringLiteral(", ")));
    }

    QList<int> recorded;
    for (const AppliedStep &applied : status.Applied) {
        recorded << applied.Number;
        // Numbers outside 1..m_steps.size() are reported and skipped. For example, a recorded step
        // 12 against a program with 10 steps means the database is newer than the program.
        if (applied.Number < 1 || applied.Number > m_steps.size()) {
            status.Problems << QStringLiteral(
                                   "%1 ist diesem Programm unbekannt: die Datenbank ist neuer als dieses Programm "
                                   "(es kennt %2 Schritte). Ein neueres schwellwacht-datenbank verwenden.")
                                   .arg(DescribeStep(applied.Number, applied.File))
                                   .arg(m_steps.size());
            continue;
        }
        const SchemaStep &step = m_steps.at(applied.Number - 1);
        // Steps are matched by position: the recorded row N must name the same file and checksum
        // as m_steps[N-1], or the database belongs to another list.
        if (step.File != applied.File || step.Checksum != applied.Checksum) {
            status.Problems << QStringLiteral(
                                   "%1 lief am %2 mit anderen Anweisungen als %3 in diesem Programm (Prüfsumme %4 statt %5). "
                                   "Ein geänderter Schritt wird nicht noch einmal ausgeführt; die Datenbank gehört zu "
                                   "einem anderen Stand der Station.")
                                   .arg(DescribeStep(applied.Number, applied.File),
                                        applied.At.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), DescribeStep(step.Number, step.File),
                                        shortSum(applied.Checksum), shortSum(step.Checksum));
        }
    }
    const int newest = status.Version();
    // Pending holds every unrecorded step in list order. A gap below the newest recorded step is
    // also a problem: with 1, 2 and 4 recorded, step 3 is reported and is still pending, together
    // with 5 onwards.
    for (const SchemaStep &step : m_steps) {
        if (recorded.contains(step.Number))
            continue;
        if (step.Number < newest) {
            status.Problems << QStringLiteral("%1 fehlt in SCHEMA_VERSION, obwohl Schritt %2 ausgeführt ist.")
                                   .arg(DescribeStep(step.Number, step.File))
                                   .arg(newest);
        }
        status.Pending << step;
    }
    return status;
}

// An empty result means everything needed is granted; with nothing pending the rights are not even
// read.
QString SchemaUpgrade::RightsRefusal(const SchemaStatus &status)
{
    if (status.Pending.isEmpty())
        return QString();
    const UserRights rights = UserRights::Read(m_connection, m_database);
    // The version table and its rows need rights too; they are checked with the steps so
    // that nothing at all is changed when anything is missing.
    QStringList history;
    // CREATE TABLE is checked only when the table is not there yet, which matches run, where it is
    // created only in that case.
    if (status.State != SchemaStatus::Kind::Versioned)
        history << SchemaHistory::CreateStatement();
    history << SchemaHistory::RecordStatement();
    QList<QPair<QString, RightsGap>> work{{QStringLiteral("die Versionstabelle SCHEMA_VERSION"), GapOf(history, rights)}};
    for (const SchemaStep &step : status.Pending) {
        // Merges what a program step declares through ProgramSteps with a file step's own
        // statements, so both kinds are checked against the same rights.
        QStringList statements = ProgramSteps::Statements(step.Program);
        for (const SqlScript::Statement &statement : step.Statements)
            statements << statement.Text;
        work.append({DescribeStep(step.Number, step.File), GapOf(statements, rights)});
    }
    return Refusal(work, rights, m_database);
}

// GET_LOCK with timeout 0 returns at once. Only 1 means this session now holds the lock; any other
// result is refused, with a text naming the holder. The lock belongs to this connection's session.
void SchemaUpgrade::lock()
{
    TMyQuery q(&m_connection);
    q.SQL.SetText(QStringLiteral("SELECT GET_LOCK(:Name, 0)"));
    q.ParamByName(QStringLiteral("Name")).SetAsString(m_database + kLockSuffix);
    q.Open();
    if (q.Fields(0).AsInteger() != 1)
        throw ESchemaRefused(lockHolder());
}

// Who holds the lock, for the refusal. An interrupted run (Ctrl-C, a killed terminal) is
// not over for the server: the statement it had started runs to its end, and the session
// keeps the lock until then, or until the server notices that the client is gone.
QString SchemaUpgrade::lockHolder()
{
    const QString intro = QStringLiteral("An der Datenbank %1 arbeitet gerade noch ein Lauf von schwellwacht-datenbank").arg(m_database);
    try {
        TMyQuery q(&m_connection);
        // IS_USED_LOCK gives the connection id of the lock's holder; joined with PROCESSLIST it
        // yields that session's account, host, seconds and current statement.
        q.SQL.SetText(
            QStringLiteral("SELECT P.ID, P.USER, P.HOST, P.COMMAND, P.TIME, COALESCE(P.INFO, '') FROM information_schema.PROCESSLIST P "
                           "WHERE P.ID = IS_USED_LOCK(:Name)"));
        q.ParamByName(QStringLiteral("Name")).SetAsString(m_database + kLockSuffix);
        q.Open();
        if (q.Eof())
            return intro + QStringLiteral(" (eine Verbindung, die dieses Konto nicht sehen darf). Nach dessen Ende erneut aufrufen.");
        const QString id = q.Fields(0).AsString();
        const QString who = QStringLiteral("Verbindung %1 (%2@%3)").arg(id, q.Fields(1).AsString(), q.Fields(2).AsString());
        // The statement is cut to single spaces and at most 200 characters so that the message
        // stays readable.
        const QString statement = q.Fields(5).AsString().simplified().left(200);
        const QString doing = statement.isEmpty()
                                  ? QStringLiteral("%1 wartet seit %2 s").arg(who, q.Fields(4).AsString())
                                  : QStringLiteral("%1 führt seit %2 s aus: %3").arg(who, q.Fields(4).AsString(), statement);
        return intro
               + QStringLiteral(
                     ": %1.\nWurde ein Lauf abgebrochen, führt der Server dessen letzte Anweisung noch zu Ende und gibt "
                     "die Sperre danach frei; dann erneut aufrufen. Sofort beenden: KILL %2; (der Schritt läuft beim "
                     "nächsten Aufruf von vorn).")
                     .arg(doing, id);
    } catch (const Exception &) {
        return intro + QStringLiteral(". Nach dessen Ende erneut aufrufen.");
    }
}

// Called from the scope guard, possibly while an exception is already propagating, so every error
// is swallowed here.
void SchemaUpgrade::unlock() noexcept
{
    try {
        TMyQuery q(&m_connection);
        q.SQL.SetText(QStringLiteral("DO RELEASE_LOCK(:Name)"));
        q.ParamByName(QStringLiteral("Name")).SetAsString(m_database + kLockSuffix);
        q.ExecSQL();
    } catch (const Exception &) {
        // A lost connection has released it already.
    }
}

// Statements run one at a time on a plain QSqlQuery, in no shared transaction. A lost connection
// is marked on the connection before the error is thrown. Any Exception, including one from the
// test hook, is rewrapped with a 1-based position: index 2 of 5 statements reads "Anweisung 3 von
// 5", followed by the source line.
void SchemaUpgrade::execute(const SchemaStep &step, int index)
{
    const SqlScript::Statement &statement = step.Statements.at(index);
    try {
        if (BeforeStatementForTesting)
            BeforeStatementForTesting(step, index);
        m_connection.EnsureConnected();
        QSqlQuery query(m_connection.Handle());
        if (!query.exec(statement.Text)) {
            const QSqlError error = query.lastError();
            if (TMyConnection::IsConnectionLost(error))
                m_connection.MarkLost();
            throw TMyConnection::Failure(error);
        }
    } catch (const Exception &e) {
        throw ESchemaInterrupted(QStringLiteral("%1 brach bei Anweisung %2 von %3 (Zeile %4) ab: %5\n"
                                                "Die Schritte davor sind eingetragen, die Stationen arbeiten weiter. Ursache beheben "
                                                "und erneut aufrufen: der Schritt wird von vorn ausgeführt und beendet.")
                                     .arg(DescribeStep(step.Number, step.File))
                                     .arg(index + 1)
                                     .arg(step.Statements.size())
                                     .arg(statement.Line)
                                     .arg(e.Message()));
    }
}

// A program step's failure is wrapped like a statement's, but its message says the step continues
// where it stood rather than starting over.
void SchemaUpgrade::runProgram(const SchemaStep &step, const Report &report)
{
    try {
        m_connection.EnsureConnected();
        ProgramSteps::Run(step.Program, m_connection, report);
    } catch (const Exception &e) {
        throw ESchemaInterrupted(QStringLiteral("%1 brach ab: %2\n"
                                                "Die Schritte davor sind eingetragen, die Stationen arbeiten weiter. Ursache beheben "
                                                "und erneut aufrufen: der Schritt macht weiter, wo er stand.")
                                     .arg(DescribeStep(step.Number, step.File), e.Message()));
    }
}

// Checks the rights again here, because Create reaches this point without its own check. The
// version table is created before the first step so that each step can be recorded the moment it
// ends.
int SchemaUpgrade::run(const SchemaStatus &status, const Report &report)
{
    const QString refusal = RightsRefusal(status);
    if (!refusal.isEmpty())
        throw ESchemaRefused(refusal);
    if (status.State != SchemaStatus::Kind::Versioned)
        SchemaHistory::Create(m_connection);
    int run = 0;
    for (const SchemaStep &step : status.Pending) {
        report(QStringLiteral("Schritt %1 von %2: %3 …").arg(step.Number).arg(m_steps.size()).arg(step.File));
        QElapsedTimer timer;
        timer.start();
        if (!step.Program.isEmpty()) {
            runProgram(step, report);
        } else {
            for (int i = 0; i < step.Statements.size(); ++i)
                execute(step, i);
        }
        // At this point the step has run but has no row, so the next call sees it as pending and
        // repeats it.
        try {
            SchemaHistory::Record(m_connection, step.Number, step.File, step.Checksum, timer.elapsed());
        } catch (const Exception &e) {
            throw ESchemaInterrupted(QStringLiteral("%1 ist ausgeführt, konnte aber nicht in SCHEMA_VERSION eingetragen werden: %2\n"
                                                    "Erneut aufrufen: der Schritt wird wiederholt und eingetragen.")
                                         .arg(DescribeStep(step.Number, step.File), e.Message()));
        }
        report(QStringLiteral("  ausgeführt in %1").arg(seconds(timer.elapsed())));
        ++run;
    }
    return run;
}

int SchemaUpgrade::Upgrade(const Report &report)
{
    // The lock is taken before Status so that the state judged cannot be changed by a second run
    // until this one ends.
    lock();
    const auto release = qScopeGuard([this] { unlock(); });
    const SchemaStatus status = Status();
    if (status.State == SchemaStatus::Kind::Empty)
        throw ESchemaRefused(
            QStringLiteral("Die Datenbank %1 ist leer. Eine neue Datenbank legt \"schwellwacht-datenbank create\" an.").arg(m_database));
    // Every problem found by Status refuses the whole run before anything is changed, including
    // any missing row below the newest step.
    if (!status.Problems.isEmpty())
        throw ESchemaRefused(status.Problems.join(QLatin1Char('\n')) + QStringLiteral("\nAn der Datenbank wurde nichts geändert."));
    const QString refusal = RightsRefusal(status);
    if (!refusal.isEmpty())
        throw ESchemaRefused(refusal);
    // An unversioned database has no recorded rows, so every step is pending and relies on leaving
    // in place what already exists.
    if (status.State == SchemaStatus::Kind::Unversioned)
        report(QStringLiteral("Datenbank ohne Versionstabelle, gefunden: %1. Alle Schritte laufen; sie lassen stehen, was schon da "
                              "ist.")
                   .arg(status.Found.Describe()));
    if (status.Pending.isEmpty()) {
        report(QStringLiteral("Die Datenbank %1 ist auf dem neuesten Stand (Schritt %2 von %3); nichts zu tun.")
                   .arg(m_database)
                   .arg(status.Version())
                   .arg(m_steps.size()));
        return 0;
    }
    const int count = run(status, report);
    report(QStringLiteral("Die Datenbank %1 ist auf dem neuesten Stand (Schritt %2 von %2).").arg(m_database).arg(m_steps.size()));
    return count;
}

// Create only accepts an empty or an already versioned database. A foreign database is refused
// with the "not empty" text here, before its problem from Status is reached, and a fully versioned
// one is reported as up to date without being changed.
int SchemaUpgrade::Create(const Report &report)
{
    lock();
    const auto release = qScopeGuard([this] { unlock(); });
    const SchemaStatus status = Status();
    if (status.State == SchemaStatus::Kind::Unversioned || status.State == SchemaStatus::Kind::Foreign)
        throw ESchemaRefused(QStringLiteral("Die Datenbank %1 ist nicht leer (%2). create legt nur neue Datenbanken an; eine "
                                            "bestehende Datenbank der Station bringt \"schwellwacht-datenbank upgrade\" auf den neuesten "
                                            "Stand.")
                                 .arg(m_database, status.Found.Describe()));
    if (!status.Problems.isEmpty())
        throw ESchemaRefused(status.Problems.join(QLatin1Char('\n')) + QStringLiteral("\nAn der Datenbank wurde nichts geändert."));
    if (status.Pending.isEmpty()) {
        report(QStringLiteral("Die Datenbank %1 besteht schon und ist auf dem neuesten Stand (Schritt %2 von %3).")
                   .arg(m_database)
                   .arg(status.Version())
                   .arg(m_steps.size()));
        return 0;
    }
    const int count = run(status, report);
    report(QStringLiteral("Die Datenbank %1 ist angelegt (Schritt %2 von %2).").arg(m_database).arg(m_steps.size()));
    return count;
}
