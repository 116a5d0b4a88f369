/*
 * Writes a station database to one SQL script and plays such a script back into an empty database.
 * Save runs inside a read-only snapshot transaction. It reads the table, column, key and trigger
 * metadata, then writes the header comments, the session settings, every CREATE TABLE, the rows as
 * batched INSERTs, the triggers, and a footer with row counts, the largest statement size and an
 * end mark. ReadInfo parses that header and footer through the same key constants. Restore runs
 * every check against them before it executes the script statement by statement, and afterwards
 * compares the row counts.
 */
#include "tools/datenbank/DatabaseBackup.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "tools/datenbank/SchemaHistory.h"
#include "tools/datenbank/SchemaSteps.h"
#include "tools/datenbank/SchemaUpgrade.h"
#include "tools/datenbank/SqlScript.h"
#include "tools/datenbank/UserRights.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlQuery>

namespace DatabaseBackup {
namespace {

// Written into the header; Restore refuses any backup whose header gives another number.
constexpr int kFormat = 1;
// These keys are the contract between Save and ReadInfo: each is written at the start of a line
// and recognised by startsWith, so changing any text stops existing backups from being read.
const QString kTitle = QStringLiteral("-- Schwellwacht: Sicherung der Datenbank ");
const QString kFormatKey = QStringLiteral("-- Sicherungsformat: ");
const QString kVersionKey = QStringLiteral("-- Schemastand: ");
const QString kStepKey = QStringLiteral("-- Schritt: ");
const QString kTableKey = QStringLiteral("-- Tabelle: ");
const QString kTriggerKey = QStringLiteral("-- Trigger: ");
const QString kRowsKey = QStringLiteral("-- Zeilen: ");
const QString kLargestKey = QStringLiteral("-- Größte Anweisung: ");
// Written last; ReadInfo counts a backup complete only when its last non-empty line equals this
// text.
const QString kEndMark = QStringLiteral("-- Ende der Sicherung");
// Literals are written for this mode, whatever the server's default: backslash escapes,
// and a key 0 stays 0 instead of taking the next automatic number.
const QString kSqlMode = QStringLiteral("NO_AUTO_VALUE_ON_ZERO,STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION");
// An INSERT is closed once it holds this much; a single larger row stands alone.
constexpr qsizetype kStatementBytes = 4 * 1024 * 1024;

// Binary columns are read as raw bytes and written as hex literals; all other columns are cast to
// text.
struct Column {
    QString Name;
    bool Binary = false;
};

// HasBinary makes saveRows page in 16 rows instead of 1000.
struct Table {
    QString Name;
    QList<Column> Columns;  // without generated ones: the server computes them
    QString Key;            // the single-column primary key, or empty
    bool HasBinary = false;
};

// Two lowercase hex digits per byte; empty bytes give X''.
QString hexLiteral(const QByteArray &bytes)
{
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

// A text literal on one line: line breaks and the other characters the client escapes
// are written as escapes, so no statement of a backup spans lines inside its data.
QString textLiteral(const QString &text)
{
    // Room for the text and both quotes; each escape only adds to it.
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        // Works per UTF-16 unit, and anything outside these cases passes unchanged; e.g. a'b
        // followed by a line break becomes 'a\'b\n'.
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\'':
                out += QStringLiteral("\\'");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case 0:
                out += QStringLiteral("\\0");
                break;
            case 0x1A:
                out += QStringLiteral("\\Z");
                break;
            default:
                out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

// For statements without a result set; a lost connection is marked before the failure is thrown,
// and every failure is thrown.
void exec(TMyConnection &connection, const QString &statement)
{
    connection.EnsureConnected();
    QSqlQuery query(connection.Handle());
    if (!query.exec(statement)) {
        const QSqlError error = query.lastError();
        if (TMyConnection::IsConnectionLost(error))
            connection.MarkLost();
        throw TMyConnection::Failure(error);
    }
}

// First column of the first row as text, or an empty string when there is no row; callers compare
// these strings directly, e.g. "1" for @@in_transaction.
QString scalar(TMyConnection &connection, const QString &statement)
{
    TMyQuery q(&connection);
    q.SQL.SetText(statement);
    q.Open();
    return q.RecordCount() > 0 ? q.Fields(0).AsString() : QString();
}

// Base tables of the current database in name order, each with its non-generated columns in
// position order and its key when the primary key has exactly one column.
QList<Table> readTables(TMyConnection &connection)
{
    QList<Table> tables;
    TMyQuery q(&connection);
    q.SQL.SetText(
        QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        tables.append(Table{q.Fields(0).AsString(), {}, {}, false});

    // Compared after lowercasing; every other type, numbers and dates included, is dumped as text.
    static const QStringList binaryTypes{QStringLiteral("blob"),     QStringLiteral("tinyblob"), QStringLiteral("mediumblob"),
                                         QStringLiteral("longblob"), QStringLiteral("binary"),   QStringLiteral("varbinary")};
    for (Table &table : tables) {
        q.SQL.SetText(
            QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, IS_GENERATED FROM information_schema.COLUMNS WHERE "
                           "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :Tabelle ORDER BY ORDINAL_POSITION"));
        q.ParamByName(QStringLiteral("Tabelle")).SetAsString(table.Name);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            // Columns generated ALWAYS are left out of both the SELECT and the INSERT lists.
            if (q.Fields(2).AsString() == QLatin1String("ALWAYS"))
                continue;
            const bool binary = binaryTypes.contains(q.Fields(1).AsString().toLower());
            table.Columns.append(Column{q.Fields(0).AsString(), binary});
            table.HasBinary = table.HasBinary || binary;
        }
        q.SQL.SetText(
            QStringLiteral("SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = DATABASE() "
                           "AND TABLE_NAME = :Tabelle AND CONSTRAINT_NAME = 'PRIMARY'"));
        q.ParamByName(QStringLiteral("Tabelle")).SetAsString(table.Name);
        q.Open();
        // A composite key returns several rows and leaves Key empty, so such a table is read in
        // one SELECT without paging.
        if (q.RecordCount() == 1)
            table.Key = q.Fields(0).AsString();
    }
    return tables;
}

// All values as information_schema gives them; SqlMode is the mode the trigger was created under
// and is set again before it is recreated.
struct Trigger {
    QString Name, Table, Timing, Event, Statement, SqlMode;
};

QList<Trigger> readTriggers(TMyConnection &connection)
{
    TMyQuery q(&connection);
    // Within one table, timing and event, ACTION_ORDER keeps the order in which the triggers are
    // recreated the same as the order in which they fire.
    q.SQL.SetText(
        QStringLiteral("SELECT TRIGGER_NAME, EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_STATEMENT, "
                       "SQL_MODE FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() "
                       "ORDER BY EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER"));
    q.Open();
    QList<Trigger> triggers;
    for (q.First(); !q.Eof(); q.Next()) {
        triggers.append(Trigger{q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                                q.Fields(4).AsString(), q.Fields(5).AsString()});
    }
    return triggers;
}

// Writes statements to the file and keeps the largest size.
class ScriptWriter {
public:
    explicit ScriptWriter(QSaveFile &file) : m_file(file) {}
    void Line(const QString &text)
    {
        // UTF-8 with one newline per line; a short write throws at once, so Save never reaches
        // commit and the file at the target path stays as it was.
        const QByteArray bytes = text.toUtf8() + '\n';
        if (m_file.write(bytes) != bytes.size())
            throw EInOutError(QStringLiteral("Die Sicherung kann nicht geschrieben werden: %1").arg(m_file.errorString()));
        // Counts every byte including newlines; Save reports this as the backup's size.
        m_written += bytes.size();
    }
    // Only lines sent through here count toward Largest, which Restore compares with
    // max_allowed_packet; comments and DELIMITER lines go through Line.
    void Statement(const QString &text)
    {
        Line(text);
        // Measured in UTF-8 bytes, without the newline.
        m_largest = qMax<qint64>(m_largest, text.toUtf8().size());
    }
    qint64 Largest() const { return m_largest; }
    qint64 Written() const { return m_written; }

private:
    QSaveFile &m_file;
    qint64 m_largest = 0;
    qint64 m_written = 0;
};

// Every row of a table as INSERT statements; the count of rows.
qint64 saveRows(TMyConnection &connection, const Table &table, ScriptWriter &writer)
{
    QStringList select, names;
    for (const Column &column : table.Columns) {
        const QString name = SqlScript::Identifier(column.Name);
        names << name;
        // Everything but bytes as the server writes it as text: dates, numbers and texts
        // come back exactly as they are stored.
        select << (column.Binary ? name : QStringLiteral("CAST(%1 AS CHAR)").arg(name));
    }
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(SqlScript::Identifier(table.Name), names.join(QLatin1Char(',')));
    // The batch size matters only when the table is paged.
    const int batch = table.HasBinary ? 16 : 1000;
    // Index of the key among Columns, or -1. When the key is a generated column left out of
    // Columns, find_if yields Columns.size(), and the check below turns paging off.
    const int keyIndex =
        table.Key.isEmpty()
            ? -1
            : int(std::find_if(table.Columns.cbegin(), table.Columns.cend(), [&](const Column &c) { return c.Name == table.Key; })
                  - table.Columns.cbegin());
    const bool paged = keyIndex >= 0 && keyIndex < table.Columns.size();

    qint64 rows = 0;
    QString statement;
    // Ends the pending INSERT with ';'. It does nothing when no row is pending, so an empty table
    // writes no INSERT at all.
    const auto flush = [&] {
        if (!statement.isEmpty()) {
            writer.Statement(statement + QLatin1Char(';'));
            statement.clear();
        }
    };
    // Key of the last row written, as text; it becomes the lower bound of the next page.
    QString last;
    bool first = true;
    TMyQuery q(&connection);
    for (;;) {
        if (paged) {
            const QString key = SqlScript::Identifier(table.Key);
            // Keyset paging: each page starts after the last key read, in key order. E.g. with
            // batch 1000, the second query reads WHERE key > last ORDER BY key LIMIT 1000.
            q.SQL.SetText(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY %4 LIMIT %5")
                              .arg(select.join(QLatin1Char(',')), SqlScript::Identifier(table.Name),
                                   first ? QString() : QStringLiteral("WHERE %1 > :Letzter").arg(key), key)
                              .arg(batch));
            if (!first)
                q.ParamByName(QStringLiteral("Letzter")).SetAsString(last);
        } else {
            // Without a usable key the whole table comes back in one result.
            q.SQL.SetText(QStringLiteral("SELECT %1 FROM %2").arg(select.join(QLatin1Char(',')), SqlScript::Identifier(table.Name)));
        }
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList values;
            for (int i = 0; i < table.Columns.size(); ++i) {
                const TField field = q.Fields(i);
                // NULL stays NULL whatever the column type; the text branch escapes what the CAST
                // produced.
                if (field.IsNull())
                    values << QStringLiteral("NULL");
                else if (table.Columns.at(i).Binary)
                    values << hexLiteral(field.AsBytes());
                else
                    values << textLiteral(field.AsString());
            }
            const QString row = QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
            // A row joins the pending INSERT unless it would push it past kStatementBytes, counted
            // in UTF-16 units. A first row is always taken, so an oversized row stands alone. E.g.
            // 4,194,000 pending plus a 500-unit row gives 4,194,500 > 4,194,304: flush, and the
            // row starts a new INSERT.
            if (!statement.isEmpty() && statement.size() + row.size() > kStatementBytes)
                flush();
            // head opens each statement; every later row follows a comma.
            statement += statement.isEmpty() ? head + row : QLatin1Char(',') + row;
            if (paged)
                last = q.Fields(keyIndex).AsString();
            ++rows;
        }
        // A full page means more rows may follow. A short or empty page ends the loop, and so does
        // an unpaged read after one pass; a row count that is an exact multiple of the batch costs
        // one extra, empty query.
        const bool more = paged && q.RecordCount() == batch;
        first = false;
        if (!more)
            break;
    }
    flush();
    return rows;
}

// Mebibytes with one decimal and a decimal comma, e.g. 3,670,016 bytes gives "3,5 MB".
QString describeSize(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" MB");
}

// The caller has already matched the key with startsWith; only the rest is returned, trimmed.
QString afterKey(const QString &line, const QString &key)
{
    return line.mid(key.size()).trimmed();
}

}  // namespace

void Save(TMyConnection &connection, const QString &database, const QString &path, const Report &report)
{
    // Every row needs SELECT; the triggers are listed only to an account that holds TRIGGER,
    // and a backup without them would bring back a database whose photo versions stand still.
    const UserRights rights = UserRights::Read(connection, database);
    RightsGap gap;
    // Both privileges are checked before refusing, so one refusal names every missing one.
    for (const char *privilege : {"SELECT", "TRIGGER"}) {
        if (!rights.Has(QString::fromLatin1(privilege)))
            gap.Missing.append(NeededPrivilege{QString::fromLatin1(privilege), QString()});
    }
    if (!gap.Empty())
        throw EBackupRefused(Refusal({{QStringLiteral("die Sicherung"), gap}}, rights, database));

    // QSaveFile writes to a temporary file and replaces path only at commit; any throw before that
    // leaves an existing file at path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(
            QStringLiteral("Die Sicherung %1 kann nicht angelegt werden: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // Names, password hashes and photos: readable by its owner only, from the start.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ScriptWriter writer(file);

    // One picture of the whole database: every read below sees the same moment, while
    // stations go on writing verdicts.
    exec(connection, QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    // The isolation level set just before applies to this transaction; READ ONLY keeps the backup
    // session from writing.
    exec(connection, QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
    // Kept so the end can tell whether one session, and so one snapshot, served every read.
    const QString connectionId = scalar(connection, QStringLiteral("SELECT CONNECTION_ID()"));
    // Rolls back on every exit, success included, since the transaction only read. A failing
    // ROLLBACK is swallowed so it does not replace the error that ended the save.
    const auto end = qScopeGuard([&] {
        try {
            exec(connection, QStringLiteral("ROLLBACK"));
        } catch (const Exception &) {
        }
    });

    const QList<Table> tables = readTables(connection);
    const QList<Trigger> triggers = readTriggers(connection);
    QList<AppliedStep> steps;
    // The history is read only when its table exists; otherwise steps stays empty and the header
    // reports schema state 0.
    if (std::any_of(tables.cbegin(), tables.cend(), [](const Table &t) { return t.Name == SchemaHistory::kTable; }))
        steps = SchemaHistory::Read(connection);

    writer.Line(kTitle + database);
    writer.Line(kFormatKey + QString::number(kFormat));
    // The schema state is the Number of the last entry read from the history.
    writer.Line(kVersionKey + QString::number(steps.isEmpty() ? 0 : steps.last().Number));
    for (const AppliedStep &step : steps)
        writer.Line(kStepKey + QStringLiteral("%1 %2 %3").arg(step.Number).arg(step.File, step.Checksum));
    writer.Line(QStringLiteral("-- Erstellt: %1 von %2 (Server %3)")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                         scalar(connection, QStringLiteral("SELECT CURRENT_USER()")),
                         scalar(connection, QStringLiteral("SELECT VERSION()"))));
    // Listing tables and triggers in the header lets Restore check rights and drop what it created
    // without running the script.
    for (const Table &table : tables)
        writer.Line(kTableKey + table.Name);
    for (const Trigger &trigger : triggers)
        writer.Line(kTriggerKey + trigger.Name + QLatin1Char(' ') + trigger.Table);
    writer.Line(QStringLiteral("-- Zurückspielen in eine leere Datenbank: schwellwacht-datenbank wiederherstellen DATEI"));
    // Session settings come first so the literals below are read in the same character set and
    // mode. With foreign key checks off, tables and rows may come in name order rather than in
    // dependency order.
    writer.Statement(QStringLiteral("SET NAMES utf8mb4;"));
    writer.Statement(QStringLiteral("SET SESSION sql_mode = '%1';").arg(kSqlMode));
    writer.Statement(QStringLiteral("SET SESSION foreign_key_checks = 0;"));
    writer.Statement(QStringLiteral("SET SESSION unique_checks = 0;"));

    // Every CREATE TABLE comes before any row; field 1 of SHOW CREATE TABLE holds the statement.
    for (const Table &table : tables) {
        TMyQuery q(&connection);
        q.SQL.SetText(QStringLiteral("SHOW CREATE TABLE %1").arg(SqlScript::Identifier(table.Name)));
        q.Open();
        writer.Statement(q.Fields(1).AsString() + QLatin1Char(';'));
    }
    QList<QPair<QString, qint64>> counts;
    qint64 total = 0;
    for (const Table &table : tables) {
        const qint64 rows = saveRows(connection, table, writer);
        counts.append({table.Name, rows});
        total += rows;
        // The table name is left-aligned in 24 characters.
        report(QStringLiteral("  %1: %2 Zeilen").arg(table.Name, -24).arg(rows));
    }
    // Triggers last: restoring the rows must not fire them.
    if (!triggers.isEmpty()) {
        // Trigger bodies may contain semicolons, so while DELIMITER is in force each statement
        // ends with ';;'. These lines go through Line and do not count toward Largest.
        writer.Line(QStringLiteral("DELIMITER ;;"));
        for (const Trigger &trigger : triggers) {
            // The recorded mode stays in force for the rest of the script, including the two SET
            // statements at the end.
            writer.Statement(QStringLiteral("SET SESSION sql_mode = %1;;").arg(SqlScript::Literal(trigger.SqlMode)));
            writer.Statement(QStringLiteral("CREATE TRIGGER %1 %2 %3 ON %4 FOR EACH ROW %5;;")
                                 .arg(SqlScript::Identifier(trigger.Name), trigger.Timing, trigger.Event,
                                      SqlScript::Identifier(trigger.Table), trigger.Statement));
        }
        writer.Line(QStringLiteral("DELIMITER ;"));
    }
    writer.Statement(QStringLiteral("SET SESSION foreign_key_checks = 1;"));
    writer.Statement(QStringLiteral("SET SESSION unique_checks = 1;"));

    // A connection that was replaced on the way read outside the picture: no backup.
    if (scalar(connection, QStringLiteral("SELECT CONNECTION_ID()")) != connectionId
        || scalar(connection, QStringLiteral("SELECT @@in_transaction")) != QLatin1String("1"))
        throw Exception(QStringLiteral("Die Verbindung zur Datenbank brach während der Sicherung ab; die Sicherung wurde verworfen."));

    // Footer: the counts Restore later compares with COUNT(*), the size it compares with
    // max_allowed_packet, and the end mark ReadInfo looks for.
    for (const auto &[table, rows] : counts)
        writer.Line(kRowsKey + table + QLatin1Char(' ') + QString::number(rows));
    writer.Line(kLargestKey + QString::number(writer.Largest()));
    writer.Line(kEndMark);
    // Only a successful commit replaces path; on failure the previous file stays.
    if (!file.commit())
        throw EInOutError(
            QStringLiteral("Die Sicherung %1 kann nicht geschrieben werden: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    report(QStringLiteral("Gesichert: %1 Tabellen, %2 Zeilen, %3 Trigger, Schemastand %4, %5 in %6")
               .arg(tables.size())
               .arg(total)
               .arg(triggers.size())
               .arg(steps.isEmpty() ? 0 : steps.last().Number)
               .arg(describeSize(writer.Written()), QDir::toNativeSeparators(path)));
}

// The first line must start with kTitle. Comment lines are then parsed until the first line that
// is not a comment, which in a written backup is the first SET statement.
BackupInfo ReadInfo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EBackupRefused(
            QStringLiteral("Die Sicherung %1 kann nicht gelesen werden: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    BackupInfo info;
    const QString title = QString::fromUtf8(file.readLine()).trimmed();
    if (!title.startsWith(kTitle))
        throw EBackupRefused(QStringLiteral("%1 ist keine Sicherung von schwellwacht-datenbank.").arg(QDir::toNativeSeparators(path)));
    info.Database = title.mid(kTitle.size());
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("--")))
            break;
        // A step line reads "number file checksum". Only fields 1 and 2 are kept, so the step's
        // number is its position in Steps.
        if (line.startsWith(kFormatKey))
            info.Format = afterKey(line, kFormatKey).toInt();
        else if (line.startsWith(kVersionKey))
            info.SchemaVersion = afterKey(line, kVersionKey).toInt();
        else if (line.startsWith(kStepKey))
            info.Steps.append(
                {afterKey(line, kStepKey).section(QLatin1Char(' '), 1, 1), afterKey(line, kStepKey).section(QLatin1Char(' '), 2, 2)});
        else if (line.startsWith(kTableKey))
            info.Tables << afterKey(line, kTableKey);
        else if (line.startsWith(kTriggerKey))
            info.Triggers.append(
                {afterKey(line, kTriggerKey).section(QLatin1Char(' '), 0, 0), afterKey(line, kTriggerKey).section(QLatin1Char(' '), 1, 1)});
    }
    // The last lines: row counts, the largest statement and the end mark.
    constexpr qint64 kTail = 256 * 1024;
    // The footer is searched only in the last 256 KiB, and a smaller file is read whole. The seek
    // may land in the middle of a line, which is then tested like any other.
    file.seek(qMax<qint64>(0, file.size() - kTail));
    const QStringList tail = QString::fromUtf8(file.read(kTail)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &raw : tail) {
        const QString line = raw.trimmed();
        if (line.startsWith(kRowsKey))
            info.Rows.append({afterKey(line, kRowsKey).section(QLatin1Char(' '), 0, 0),
                              afterKey(line, kRowsKey).section(QLatin1Char(' '), 1, 1).toLongLong()});
        else if (line.startsWith(kLargestKey))
            info.LargestStatement = afterKey(line, kLargestKey).toLongLong();
    }
    // A file cut off anywhere before the end mark, or with anything after it, counts as
    // incomplete.
    info.Complete = !tail.isEmpty() && tail.last().trimmed() == kEndMark;
    return info;
}

void Restore(TMyConnection &connection, const QString &database, const QString &path, const Report &report)
{
    // Every refusal comes before a single statement runs, so an EBackupRefused leaves the database
    // unchanged.
    const BackupInfo info = ReadInfo(path);
    if (info.Format != kFormat)
        throw EBackupRefused(
            QStringLiteral("Die Sicherung hat das Format %1; dieses Programm liest Format %2.").arg(info.Format).arg(kFormat));
    if (!info.Complete)
        throw EBackupRefused(QStringLiteral("Die Sicherung %1 ist unvollständig (ihr Ende fehlt); sie wird nicht zurückgespielt.")
                                 .arg(QDir::toNativeSeparators(path)));
    // The steps of the backup must be this program's: a newer database could not be
    // brought up by it, and another one is not the station's.
    const QList<SchemaStep> &steps = SchemaSteps::Shipped();
    // The backup's steps must be a prefix of the shipped steps, with the same file and checksum at
    // each position. E.g. a backup with 5 steps passes against 7 shipped ones if the first 5
    // agree, and the upgrade hint at the end then applies.
    if (info.Steps.size() > steps.size())
        throw EBackupRefused(QStringLiteral("Die Sicherung hat den Schemastand %1, dieses Programm kennt nur %2 Schritte: sie stammt "
                                            "von einer neueren Version. Mit dem neueren schwellwacht-datenbank zurückspielen.")
                                 .arg(info.Steps.size())
                                 .arg(steps.size()));
    for (int i = 0; i < info.Steps.size(); ++i) {
        if (info.Steps.at(i).first != steps.at(i).File || info.Steps.at(i).second != steps.at(i).Checksum)
            throw EBackupRefused(
                QStringLiteral("Schritt %1 der Sicherung (%2) ist nicht %3 dieses Programms; die Sicherung gehört zu einem "
                               "anderen Stand der Station.")
                    .arg(i + 1)
                    .arg(info.Steps.at(i).first, DescribeStep(i + 1, steps.at(i).File)));
    }
    // Any entry in information_schema.TABLES, views included, makes the database count as not
    // empty.
    const QString existing =
        scalar(connection, QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"));
    if (existing.toInt() != 0)
        throw EBackupRefused(
            QStringLiteral("Die Datenbank %1 ist nicht leer (%2 Tabellen). Zurückgespielt wird nur in eine leere Datenbank.")
                .arg(database, existing));

    // The needed rights are given as statement texts, one set per listed table and trigger; an
    // empty result from Refusal means nothing is missing.
    QStringList needs;
    for (const QString &table : info.Tables)
        needs << QStringLiteral("CREATE TABLE %1").arg(table) << QStringLiteral("INSERT INTO %1").arg(table);
    for (const auto &[name, table] : info.Triggers)
        needs << QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2").arg(name, table);
    const QString refusal = Refusal(QStringLiteral("das Zurückspielen"), needs, UserRights::Read(connection, database), database);
    if (!refusal.isEmpty())
        throw EBackupRefused(refusal);
    // 1024 bytes are kept spare above the largest statement. The suggested setting is whole MiB
    // plus two: e.g. a 5,500,000-byte statement gives (5 + 2) × 1,048,576 = 7,340,032.
    const qint64 packet = scalar(connection, QStringLiteral("SELECT @@max_allowed_packet")).toLongLong();
    if (info.LargestStatement + 1024 > packet)
        throw EBackupRefused(QStringLiteral("Die größte Anweisung der Sicherung hat %1 Bytes, der Server nimmt höchstens %2 "
                                            "(max_allowed_packet). Vorher ausführen: SET GLOBAL max_allowed_packet = %3;")
                                 .arg(info.LargestStatement)
                                 .arg(packet)
                                 .arg((info.LargestStatement / (1024 * 1024) + 2) * 1024 * 1024));

    // The file is opened again and read from the start, this time for its statements.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EBackupRefused(
            QStringLiteral("Die Sicherung %1 kann nicht gelesen werden: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    report(QStringLiteral("Spiele die Sicherung der Datenbank %1 (Schemastand %2) in %3 zurück …")
               .arg(info.Database)
               .arg(info.SchemaVersion)
               .arg(database));
    // Each line goes to the scanner, and every statement it hands out runs at once; after Finish
    // it is asked once more for what remains.
    SqlScript::Scanner scanner;
    try {
        const auto run = [&] {
            for (const SqlScript::Statement &statement : scanner.Take())
                exec(connection, statement.Text);
        };
        while (!file.atEnd()) {
            scanner.AddLine(QString::fromUtf8(file.readLine()));
            run();
        }
        scanner.Finish();
        run();
    } catch (const Exception &e) {
        // Half a database is no backup: the tables made so far go again.
        try {
            // Foreign key checks go off so the tables can be dropped in any order. Errors during
            // cleanup are swallowed so the restore's own failure is the one reported.
            exec(connection, QStringLiteral("SET SESSION foreign_key_checks = 0"));
            for (const QString &table : info.Tables)
                exec(connection, QStringLiteral("DROP TABLE IF EXISTS %1").arg(SqlScript::Identifier(table)));
        } catch (const Exception &) {
        }
        throw Exception(
            QStringLiteral("Das Zurückspielen brach ab: %1\nDie Tabellen, die es angelegt hatte, sind wieder entfernt.").arg(e.Message()));
    }

    // Counts from the footer are compared table by table; a mismatch throws but leaves the
    // restored tables in place.
    for (const auto &[table, rows] : info.Rows) {
        const qint64 found = scalar(connection, QStringLiteral("SELECT COUNT(*) FROM %1").arg(SqlScript::Identifier(table))).toLongLong();
        if (found != rows)
            throw Exception(QStringLiteral("Nach dem Zurückspielen hat %1 %2 Zeilen statt %3.").arg(table).arg(found).arg(rows));
    }
    qint64 total = 0;
    for (const auto &entry : info.Rows)
        total += entry.second;
    report(
        QStringLiteral("Zurückgespielt: %1 Tabellen, %2 Zeilen, %3 Trigger.").arg(info.Tables.size()).arg(total).arg(info.Triggers.size()));
    // SchemaVersion, the number of the last step, is compared with the count of shipped steps.
    if (info.SchemaVersion < steps.size())
        report(QStringLiteral("Die Sicherung hat Schemastand %1 von %2: \"schwellwacht-datenbank upgrade\" bringt die Datenbank auf den "
                              "neuesten Stand.")
                   .arg(info.SchemaVersion)
                   .arg(steps.size()));
}

}  // namespace DatabaseBackup
