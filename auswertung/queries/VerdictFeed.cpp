/*
 * Reads verdict rows from a measurements table named by the caller, in id order after a given id,
 * so a poller can fetch what is new. NewestId gives the starting point.
 */
#include "auswertung/queries/VerdictFeed.h"

#include "auswertung/queries/ReadQuery.h"
#include "db/YesNo.h"

#include <QSqlQuery>

namespace VerdictFeed {

QList<FeedRow> After(TMyConnection &connection, qint64 afterId, int limit, const QString &table)
{
    QList<FeedRow> rows;
    ReadQuery query;
    // The table name is inserted as text while the id and the limit are bound. The department is
    // joined only for ids above 1; otherwise ABTEILUNG is NULL.
    query.Add(QStringLiteral("SELECT E.MESSUNG_ID, E.ZEITSTEMPEL, E.MITARBEITER_ID, M.PERSONALNUMMER, E.NAME, A.ABTEILUNG, "
                             "E.MESSWERT_SCHUH_L, E.MESSWERT_SCHUH_R, E.MESSWERT_ARMBAND, E.FEHLERCODE, E.MESSWERTE_OK FROM %1 E "
                             "LEFT JOIN MITARBEITER M ON M.MITARBEITER_ID = E.MITARBEITER_ID "
                             "LEFT JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID AND A.ABTEILUNG_ID > 1 "
                             "WHERE E.MESSUNG_ID > ? ORDER BY E.MESSUNG_ID LIMIT ?")
                  .arg(table),
              {afterId, limit});
    query.Run(connection, [&](const QSqlQuery &q) {
        FeedRow r;
        r.id = q.value(0).toLongLong();
        r.zeit = q.value(1).toDateTime();
        r.mitarbeiterId = q.value(2).toInt();
        r.personalnummer = q.value(3).toString();
        r.name = q.value(4).toString();
        r.abteilung = q.value(5).toString();
        // Measurement values and the error code are trimmed of surrounding blanks.
        r.schuhL = q.value(6).toString().trimmed();
        r.schuhR = q.value(7).toString().trimmed();
        r.armband = q.value(8).toString().trimmed();
        r.fehlercode = q.value(9).toString().trimmed();
        r.passed = IsYes(q.value(10).toString());
        rows << r;
        return true;
    });
    return rows;
}

qint64 NewestId(TMyConnection &connection, const QString &table)
{
    qint64 newest = 0;
    ReadQuery query;
    // COALESCE makes an empty table read as 0; the callback stores the single row and returns
    // false.
    query.Add(QStringLiteral("SELECT COALESCE(MAX(MESSUNG_ID), 0) FROM %1").arg(table));
    query.Run(connection, [&](const QSqlQuery &q) {
        newest = q.value(0).toLongLong();
        return false;
    });
    return newest;
}

}  // namespace VerdictFeed
