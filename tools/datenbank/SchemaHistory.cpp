/*
 * Creates, reads and appends to the SCHEMA_VERSION table, with one row per finished step holding
 * its number, file, checksum, the time, the account and the duration. The two statement texts are
 * also exposed so that the rights check can test them before anything runs. Create and Record
 * depend on each other: Record needs the table that Create makes when it is missing.
 */
#include "tools/datenbank/SchemaHistory.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"

#include <QSqlQuery>

namespace SchemaHistory {

QString CreateStatement()
{
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS SCHEMA_VERSION (\n"
        "  SCHRITT         INT NOT NULL PRIMARY KEY,\n"
        "  DATEI           VARCHAR(200) NOT NULL,\n"
        "  PRUEFSUMME      CHAR(64) CHARACTER SET ascii NOT NULL,\n"
        "  AUSGEFUEHRT_AM  DATETIME NOT NULL,\n"
        "  AUSGEFUEHRT_VON VARCHAR(200) NOT NULL,\n"
        "  DAUER_MS        INT NOT NULL DEFAULT 0\n"
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

QString RecordStatement()
{
    return QStringLiteral(
        "INSERT INTO SCHEMA_VERSION (SCHRITT, DATEI, PRUEFSUMME, AUSGEFUEHRT_AM, AUSGEFUEHRT_VON, DAUER_MS) "
        "VALUES (:Schritt, :Datei, :Pruefsumme, NOW(), CURRENT_USER(), :Dauer)");
}

// Looks the table up in information_schema for the connection's current database (DATABASE()), so
// a SCHEMA_VERSION table in another schema does not count; any count above 0 means it exists.
bool Exists(TMyConnection &connection)
{
    TMyQuery q(&connection);
    q.SQL.SetText(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :Tabelle"));
    q.ParamByName(QStringLiteral("Tabelle")).SetAsString(kTable);
    q.Open();
    return q.Fields(0).AsInteger() > 0;
}

// Rows come back sorted by SCHRITT, so the last entry carries the highest recorded number, which
// SchemaStatus::Version relies on. DAUER_MS is not read.
QList<AppliedStep> Read(TMyConnection &connection)
{
    TMyQuery q(&connection);
    q.SQL.SetText(
        QStringLiteral("SELECT SCHRITT, DATEI, PRUEFSUMME, AUSGEFUEHRT_AM, AUSGEFUEHRT_VON FROM SCHEMA_VERSION ORDER BY SCHRITT"));
    q.Open();
    QList<AppliedStep> steps;
    for (q.First(); !q.Eof(); q.Next()) {
        steps.append(AppliedStep{q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                                 q.Fields(3).AsVariant().toDateTime(), q.Fields(4).AsString()});
    }
    return steps;
}

// Runs the DDL through a plain QSqlQuery on the connection's handle after EnsureConnected; a
// failed exec is rethrown as TMyConnection::Failure with the server's error.
void Create(TMyConnection &connection)
{
    connection.EnsureConnected();
    QSqlQuery query(connection.Handle());
    if (!query.exec(CreateStatement()))
        throw TMyConnection::Failure(query.lastError());
}

// AUSGEFUEHRT_AM and AUSGEFUEHRT_VON come from the server (NOW(), CURRENT_USER()), not from this
// program; numbers are bound as their decimal text.
void Record(TMyConnection &connection, int number, const QString &file, const QString &checksum, qint64 durationMs)
{
    TMyQuery q(&connection);
    q.SQL.SetText(RecordStatement());
    q.ParamByName(QStringLiteral("Schritt")).SetAsString(QString::number(number));
    q.ParamByName(QStringLiteral("Datei")).SetAsString(file);
    q.ParamByName(QStringLiteral("Pruefsumme")).SetAsString(checksum);
    // DAUER_MS is a signed INT (max 2147483647), so the duration is capped: 3000000000 ms is
    // stored as 2000000000.
    q.ParamByName(QStringLiteral("Dauer")).SetAsString(QString::number(qMin<qint64>(durationMs, 2000000000)));
    q.ExecSQL();
}

}  // namespace SchemaHistory
