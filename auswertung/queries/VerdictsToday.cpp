#include "auswertung/queries/VerdictsToday.h"

#include "auswertung/queries/ReadQuery.h"

#include <QSqlQuery>

namespace VerdictsToday {

QList<DepartmentVerdicts> ByDepartment(TMyConnection &connection, const QDate &day)
{
    QList<DepartmentVerdicts> rows;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT COALESCE(A.ABTEILUNG, ''), SUM(E.MESSWERTE_OK = 'J'), SUM(E.MESSWERTE_OK <> 'J') "
                             "FROM ESD_MESSWERTE_SCHUHE E LEFT JOIN MITARBEITER M ON M.MITARBEITER_ID = E.MITARBEITER_ID "
                             "LEFT JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID AND A.ABTEILUNG_ID > 1 "
                             "WHERE E.ZEITSTEMPEL >= ? AND E.ZEITSTEMPEL < ? GROUP BY 1 ORDER BY 1"),
              {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))});
    query.Run(connection, [&](const QSqlQuery &q) {
        rows << DepartmentVerdicts{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()};
        return true;
    });
    return rows;
}

}  // namespace VerdictsToday
