/*
 * Looks up people by personnel number in one statement and turns each result row into a
 * PersonStatusRow. The measurement table's name is put into the text by arg, while today and the
 * number are bound.
 */
#include "auswertung/queries/PersonStatus.h"

#include "auswertung/queries/ReadQuery.h"
#include "db/YesNo.h"

#include <QSqlQuery>

namespace PersonStatus {

QList<PersonStatusRow> Find(TMyConnection &connection, const QString &personalnummer, const QDate &today, const QString &table)
{
    QList<PersonStatusRow> rows;
    ReadQuery query;
    // The newest verdict's result and time in one text, so its index is read once.
    query.Add(QStringLiteral("SELECT M.MITARBEITER_ID, M.PERSONALNUMMER, M.INAKTIV, M.ESD_MESSUNG, M.DATUM_ESD_MESSUNG, "
                             "(SELECT CONCAT(E.MESSWERTE_OK, E.ZEITSTEMPEL) FROM %1 E WHERE E.MITARBEITER_ID = M.MITARBEITER_ID "
                             "ORDER BY E.ZEITSTEMPEL DESC, E.MESSUNG_ID DESC LIMIT 1), "
                             "(SELECT MAX(B.BIS) FROM ABWESENHEITEN B WHERE B.MITARBEITER_ID = M.MITARBEITER_ID AND B.BIS >= ? "
                             "AND B.VON <= ? AND B.INAKTIV = 'N'), "
                             "M.LOGINNAME, (SELECT A.ABTEILUNG FROM VORGABEN_ABTEILUNG A WHERE A.ABTEILUNG_ID = M.ABTEILUNG_ID) "
                             "FROM MITARBEITER M WHERE M.PERSONALNUMMER = ? AND M.MITARBEITER_ID > 1 LIMIT 10")
                  .arg(table),
              {today, today, personalnummer});
    query.Run(connection, [&](const QSqlQuery &q) {
        PersonStatusRow row;
        row.id = q.value(0).toInt();
        row.personalnummer = q.value(1).toString();
        row.inaktiv = IsYes(q.value(2).toString());
        row.esdTest = IsYes(q.value(3).toString());
        // Null means no pass yet and gives an invalid time.
        row.lastPass = q.value(4).isNull() ? QDateTime() : q.value(4).toDateTime();
        const QString verdict = q.value(5).toString();
        if (!verdict.isEmpty()) {
            row.lastVerdictPassed = IsYes(verdict.left(1));
            row.lastVerdict = QDateTime::fromString(verdict.mid(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        row.absentUntil = q.value(6).isNull() ? QDate() : q.value(6).toDate();
        // A guest is recognised only by the login name's prefix.
        row.guest = q.value(7).toString().startsWith(QLatin1String("Gast"));
        row.abteilung = q.value(8).toString();
        rows << row;
        return true;
    });
    return rows;
}

}  // namespace PersonStatus
