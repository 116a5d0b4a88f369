/*
 * Reads the door log for one person or summed per station, each as one ReadQuery with bound
 * values. Both wrap their read in unlessNoTable, so a database without the table yields an empty
 * list and sets *noTable when a pointer is given, while any other EMyError reaches the caller.
 * ReasonText turns the stored reason into its display text.
 */
#include "auswertung/queries/DoorLog.h"

#include "auswertung/queries/ReadQuery.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>

namespace DoorLog {

namespace {

constexpr int kNoSuchTable = 1146;

// Runs read; a database before the door log's step has none to show.
template <typename Read>
void unlessNoTable(Read &&read, bool *noTable)
{
    try {
        read();
    } catch (const EMyError &e) {
        // Only the missing-table error is swallowed; every other failure is raised again
        // unchanged.
        if (e.ErrorCode() != kNoSuchTable)
            throw;
        if (noTable)
            *noTable = true;
    }
}

}  // namespace

QList<DoorOpeningRow> ForPerson(TMyConnection &connection, int mitarbeiterId, const QDate &von, const QDate &bis, int limit, bool *noTable)
{
    QList<DoorOpeningRow> rows;
    unlessNoTable(
        [&] {
            // Whole days: from midnight of von up to, but excluding, midnight after bis; von = bis
            // = 3 March reads [3 March 00:00, 4 March 00:00). PROTOKOLL_ID orders openings with
            // equal times.
            ReadQuery()
                .Add(QStringLiteral("SELECT ZEITPUNKT, STATION, GRUND FROM ESD_TUER_PROTOKOLL WHERE MITARBEITER_ID = ? AND ZEITPUNKT >= ? "
                                    "AND ZEITPUNKT < ? ORDER BY ZEITPUNKT DESC, PROTOKOLL_ID DESC LIMIT ?"),
                     {mitarbeiterId, QDateTime(von, QTime(0, 0)), QDateTime(bis.addDays(1), QTime(0, 0)), limit})
                .Run(connection, [&](const QSqlQuery &q) {
                    rows << DoorOpeningRow{q.value(0).toDateTime(), q.value(1).toString(), q.value(2).toString()};
                    return true;
                });
        },
        noTable);
    return rows;
}

QList<StationDoorOpenings> PerStation(TMyConnection &connection, const QDate &today, const QDate &since, bool *noTable)
{
    QList<StationDoorOpenings> stations;
    unlessNoTable(
        [&] {
            // The comparison inside SUM is 1 or 0 per row, so it counts today's openings among all
            // since `since`. The first bound value is today's midnight, the second since's. A
            // station with no opening since then gets no row.
            ReadQuery()
                .Add(QStringLiteral("SELECT STATION, SUM(ZEITPUNKT >= ?), MAX(ZEITPUNKT) FROM ESD_TUER_PROTOKOLL WHERE ZEITPUNKT >= ? "
                                    "GROUP BY STATION ORDER BY STATION"),
                     {QDateTime(today, QTime(0, 0)), QDateTime(since, QTime(0, 0))})
                .Run(connection, [&](const QSqlQuery &q) {
                    stations << StationDoorOpenings{q.value(0).toString(), q.value(1).toInt(), q.value(2).toDateTime()};
                    return true;
                });
        },
        noTable);
    return stations;
}

QString ReasonText(const QString &grund)
{
    if (grund == QLatin1String("gueltig"))
        return QStringLiteral("gültige Prüfung");
    // Any other stored reason is shown as it is.
    return grund;
}

}  // namespace DoorLog
