/*
 * Writes and reads rows of the access log. Write runs a single INSERT in a read-write transaction
 * of its own through run(), which prepares the statement, binds values by position and, on
 * failure, marks a lost connection before throwing. Read puts together a SELECT from addSource's
 * filter clauses and maps each row with rowOf. ReadAll pages through Read in chunks of ChunkRows,
 * each time moving beforeId to the last id it has seen.
 */
#include "auswertung/queries/AccessLog.h"

#include "auswertung/queries/ReadQuery.h"
#include "db/MyConnection.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>

namespace AccessLog {
namespace {

void run(TMyConnection &connection, const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query(connection.Handle());
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        const QSqlError error = query.lastError();
        // The connection learns of a lost link before the failure is thrown, so later calls on it
        // can tell.
        if (TMyConnection::IsConnectionLost(error))
            connection.MarkLost();
        throw TMyConnection::Failure(error);
    }
}

void addSource(ReadQuery &query, const Filter &filter)
{
    query.Add(
        QStringLiteral("SELECT Z.ZUGRIFF_ID, Z.ZEITPUNKT, Z.BENUTZER, Z.WAS, COALESCE(Z.MITARBEITER_ID, 0), Z.UMFANG, K.NACHNAME, "
                       "K.VORNAME, M.PERSONALNUMMER FROM ZUGRIFFSPROTOKOLL Z "
                       "LEFT JOIN MITARBEITER M ON M.MITARBEITER_ID = Z.MITARBEITER_ID "
                       "LEFT JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE 1 = 1"));
    // Both days are inclusive: bis = 3 March sets the bound at 4 March 00:00, so rows up to the
    // end of 3 March are kept.
    if (filter.von.isValid())
        query.Add(QStringLiteral("AND Z.ZEITPUNKT >= ?"), {QDateTime(filter.von, QTime(0, 0))});
    if (filter.bis.isValid())
        query.Add(QStringLiteral("AND Z.ZEITPUNKT < ?"), {QDateTime(filter.bis.addDays(1), QTime(0, 0))});
    if (!filter.benutzer.isEmpty())
        query.Add(QStringLiteral("AND Z.BENUTZER = ?"), {filter.benutzer});
    if (filter.mitarbeiterId > 0)
        query.Add(QStringLiteral("AND Z.MITARBEITER_ID = ?"), {filter.mitarbeiterId});
    if (!filter.person.isEmpty()) {
        // "%" and "_" of a typed name are plain characters here.
        QString pattern = filter.person;
        // '!' is doubled first, so the escapes added next for '%' and '_' are not doubled again.
        // "50%_a" becomes "50!%!_a%", which matches only as a prefix.
        pattern.replace(QLatin1Char('!'), QLatin1String("!!"))
            .replace(QLatin1Char('%'), QLatin1String("!%"))
            .replace(QLatin1Char('_'), QLatin1String("!_"));
        pattern += QLatin1Char('%');
        query.Add(QStringLiteral("AND (K.NACHNAME LIKE ? ESCAPE '!' OR K.VORNAME LIKE ? ESCAPE '!' OR M.PERSONALNUMMER LIKE ? ESCAPE '!')"),
                  {pattern, pattern, pattern});
    }
    if (!filter.was.isEmpty())
        query.Add(QStringLiteral("AND Z.WAS = ?"), {filter.was});
    if (filter.beforeId > 0)
        query.Add(QStringLiteral("AND Z.ZUGRIFF_ID < ?"), {filter.beforeId});
}

AccessRow rowOf(const QSqlQuery &q)
{
    AccessRow r;
    r.id = q.value(0).toLongLong();
    r.entry.zeitpunkt = q.value(1).toDateTime();
    r.entry.benutzer = q.value(2).toString();
    r.entry.was = q.value(3).toString();
    r.entry.mitarbeiterId = q.value(4).toInt();
    r.entry.umfang = q.value(5).toString();
    const QString nachname = q.value(6).toString(), vorname = q.value(7).toString();
    // Without a first name, only the surname is shown. With no master data row, the left joins
    // give nulls and the person stays empty.
    r.person = vorname.isEmpty() ? nachname : nachname + QStringLiteral(", ") + vorname;
    r.personalnummer = q.value(8).toString();
    return r;
}

}  // namespace

const QStringList &Kinds()
{
    // This order is the order of the page's filter list.
    static const QStringList kinds{Verlauf, Messprotokoll, MessungenCsv, Nachweis, HeuteCsv, Stammdaten,
                                   Foto,    Aenderungen,   Auskunft,     Zugriffe, ApiPerson};
    return kinds;
}

void Write(TMyConnection &connection, const AccessEntry &entry)
{
    connection.EnsureConnected();
    // Not inside a read view: its snapshot would end here, and the reader's session is
    // read-only for everything but this one statement.
    if (connection.InTransaction())
        throw EMyError(QStringLiteral("Der Zugriff kann innerhalb einer laufenden Transaktion nicht protokolliert werden."));
    // The transaction is opened explicitly and read-write, because the session is otherwise
    // read-only.
    run(connection, QStringLiteral("START TRANSACTION READ WRITE"));
    try {
        // Texts are cut to 64, 40 and 255 characters. NULLIF stores mitarbeiterId 0 as NULL,
        // meaning no one person.
        run(connection,
            QStringLiteral(
                "INSERT INTO ZUGRIFFSPROTOKOLL (ZEITPUNKT, BENUTZER, WAS, MITARBEITER_ID, UMFANG) VALUES (?, ?, ?, NULLIF(?, 0), ?)"),
            // An empty text, not a null one: the driver binds a null QString as NULL.
            {entry.zeitpunkt, entry.benutzer.left(64), entry.was.left(40), entry.mitarbeiterId,
             entry.umfang.isEmpty() ? QStringLiteral("") : entry.umfang.left(255)});
        run(connection, QStringLiteral("COMMIT"));
    } catch (const Exception &) {
        try {
            // A failed rollback is swallowed so that the original failure is the one rethrown.
            run(connection, QStringLiteral("ROLLBACK"));
        } catch (const Exception &) {
            // A lost link has rolled back with it.
        }
        throw;
    }
}

QList<AccessRow> Read(TMyConnection &connection, const Filter &filter, int limit)
{
    ReadQuery query;
    addSource(query, filter);
    // Newest id first, so the paging through beforeId always continues with smaller ids.
    query.Add(QStringLiteral("ORDER BY Z.ZUGRIFF_ID DESC LIMIT ?"), {limit});
    QList<AccessRow> rows;
    query.Run(connection, [&](const QSqlQuery &q) {
        rows << rowOf(q);
        return true;
    });
    return rows;
}

void ReadAll(TMyConnection &connection, const Filter &filter, const std::function<bool(const AccessRow &)> &row)
{
    Filter chunkFilter = filter;
    for (;;) {
        // The first chunk still honours a beforeId the caller set in the filter.
        const QList<AccessRow> chunk = Read(connection, chunkFilter, ChunkRows);
        for (const AccessRow &r : chunk)
            if (!row(r))
                return;
        // A chunk shorter than ChunkRows is the last one. A chunk of exactly ChunkRows rows leads
        // to one more read, which may come back empty.
        if (chunk.size() < ChunkRows)
            return;
        chunkFilter.beforeId = chunk.last().id;
    }
}

}  // namespace AccessLog
