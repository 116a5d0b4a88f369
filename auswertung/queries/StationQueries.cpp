/*
 * Reads the stations' status rows and their history lines through ReadQuery and turns each result
 * row into a StationInfo or StationEvent by column position. Every age is computed in SQL against
 * the server's NOW() or UTC_TIMESTAMP(), so the rows carry finished seconds and timestamps.
 * Stations retries with fewer columns when the database lacks the newer ones. Stations and History
 * return an empty list when the table is missing, while LinesAfter and NewestId catch nothing.
 * NewestId and LinesAfter page through the history by VERLAUF_ID.
 */
#include "auswertung/queries/StationQueries.h"

#include "auswertung/queries/ReadQuery.h"
#include "db/YesNo.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>

namespace StationQueries {

namespace {

// Error code of a missing table; the readers that catch it treat it as nothing written yet rather
// than as a failure.
constexpr int kNoSuchTable = 1146;

// A NULL column becomes an invalid QDateTime, so callers can test isValid() instead of getting
// some default date.
QDateTime dateTimeOf(const QVariant &value)
{
    return value.isNull() ? QDateTime() : value.toDateTime();
}

// NULL becomes -1, the header's "none" value; e.g. the CASE column for waiting measurements is
// NULL when nothing waits and so reads as -1.
int secondsOf(const QVariant &value)
{
    return value.isNull() ? -1 : value.toInt();
}

// A line of ESD_STATIONEN_VERLAUF in the column order both history queries select.
StationEvent eventOf(const QSqlQuery &q)
{
    StationEvent e;
    e.id = q.value(0).toLongLong();
    e.station = q.value(1).toString();
    e.at = dateTimeOf(q.value(2));
    e.merkmal = q.value(3).toString();
    e.ok = IsYes(q.value(4).toString());
    e.text = q.value(5).toString();
    return e;
}

// Error code of an unknown column, which makes Stations retry with a statement that asks for fewer
// columns.
constexpr int kUnknownColumn = 1054;

// What the database has of the stations' row: every column, or without those of a step
// that has not run yet (no checks wait, nobody tells the encryption).
enum class Columns { All, WithoutTls, WithoutChecks };

// Every variant selects 19 columns and fills the dropped ones with constants (0, NULL), so the
// reader in Stations can use fixed positions. WithoutTls keeps the check columns and drops only
// the three encryption ones; WithoutChecks drops both groups.
QString stationsStatement(Columns columns)
{
    return QStringLiteral(
               "SELECT S.STATION, S.VERSION, S.GESTARTET_AM, S.LETZTES_LEBENSZEICHEN, "
               "TIMESTAMPDIFF(SECOND, S.LETZTES_LEBENSZEICHEN, NOW()), S.TESTGERAET_VERBUNDEN, "
               "TIMESTAMPDIFF(SECOND, (SELECT MAX(V.ZEITPUNKT) FROM ESD_STATIONEN_VERLAUF V WHERE V.STATION = S.STATION "
               "AND V.MERKMAL = 'Testgeraet'), NOW()), "
               "S.DATENBANK_ERREICHBAR, S.WARTENDE_MESSUNGEN, "
               "CASE WHEN S.WARTENDE_MESSUNGEN > 0 THEN TIMESTAMPDIFF(SECOND, S.AELTESTE_WARTENDE, NOW()) END, "
               "S.AUSGESONDERT, S.TUERMODUL, S.LETZTE_MESSUNG, S.UHR_ABWEICHUNG_S, %1, %2 "
               "FROM ESD_STATIONEN S ORDER BY S.STATION")
        .arg(columns != Columns::WithoutChecks ? QStringLiteral("S.WARTENDE_PRUEFUNGEN, CASE WHEN S.WARTENDE_PRUEFUNGEN > 0 THEN "
                                                                "TIMESTAMPDIFF(SECOND, S.AELTESTE_WARTENDE_PRUEFUNG, NOW()) END")
                                               : QStringLiteral("0, NULL"),
             columns == Columns::All ? QStringLiteral("S.DB_VERSCHLUESSELUNG, S.DB_ZERTIFIKAT_BIS, "
                                                      "TIMESTAMPDIFF(SECOND, UTC_TIMESTAMP(), S.DB_ZERTIFIKAT_BIS)")
                                     : QStringLiteral("NULL, NULL, NULL"));
}

// Days and limit are bound parameters; ties in ZEITPUNKT are ordered by VERLAUF_ID, so the
// newest-first order is stable.
const QString kHistory = QStringLiteral(
    "SELECT VERLAUF_ID, STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT FROM ESD_STATIONEN_VERLAUF "
    "WHERE ZEITPUNKT >= NOW() - INTERVAL ? DAY ORDER BY ZEITPUNKT DESC, VERLAUF_ID DESC LIMIT ?");

}  // namespace

QList<StationInfo> Stations(TMyConnection &connection, bool *noTable)
{
    if (noTable)
        *noTable = false;
    QList<StationInfo> stations;
    try {
        const auto read = [&](const QSqlQuery &q) {
            StationInfo s;
            s.station = q.value(0).toString();
            s.version = q.value(1).toString();
            s.gestartetAm = dateTimeOf(q.value(2));
            s.lastSeen = dateTimeOf(q.value(3));
            s.silentSeconds = q.value(4).toInt();
            s.testerConnected = IsYes(q.value(5).toString());
            s.testerSinceSeconds = secondsOf(q.value(6));
            // Only a value that IsNo accepts marks the database unreachable; otherwise the field
            // is set to reachable.
            s.databaseReachable = !IsNo(q.value(7).toString());
            s.waiting = q.value(8).toInt();
            s.waitingSeconds = secondsOf(q.value(9));
            s.setAside = q.value(10).toInt();
            s.doorProblem = q.value(11).toString();
            s.lastVerdict = dateTimeOf(q.value(12));
            s.clockOffsetSeconds = q.value(13).toInt();
            s.checksWaiting = q.value(14).toInt();
            s.checksWaitingSeconds = secondsOf(q.value(15));
            s.encryption = q.value(16).toString();
            // Expiry and seconds left are set only when the expiry is known. The expiry is tagged
            // UTC because the seconds left are measured from UTC_TIMESTAMP().
            if (!q.value(17).isNull()) {
                s.certificateExpiry = q.value(17).toDateTime();
                s.certificateExpiry.setTimeSpec(Qt::UTC);
                s.certificateSecondsLeft = q.value(18).toInt();
            }
            stations << s;
            return true;
        };
        // Tries the full statement first, then one without the encryption columns, then one
        // without the check columns too. Only an unknown-column error moves on to the next
        // variant, and on the last variant even that error is rethrown.
        for (const Columns columns : {Columns::All, Columns::WithoutTls, Columns::WithoutChecks}) {
            try {
                // The reader appends, so each attempt must start from an empty list.
                stations.clear();
                ReadQuery().Add(stationsStatement(columns)).Run(connection, read);
                break;
            } catch (const EMyError &e) {
                if (e.ErrorCode() != kUnknownColumn || columns == Columns::WithoutChecks)
                    throw;
            }
        }
    } catch (const EMyError &e) {
        // A missing table is reported through noTable and yields the list as it stands; any other
        // error propagates.
        if (e.ErrorCode() != kNoSuchTable)
            throw;
        if (noTable)
            *noTable = true;
    }
    return stations;
}

QList<StationEvent> History(TMyConnection &connection, int days, int limit)
{
    QList<StationEvent> events;
    try {
        ReadQuery().Add(kHistory, {days, limit}).Run(connection, [&](const QSqlQuery &q) {
            events << eventOf(q);
            return true;
        });
    } catch (const EMyError &e) {
        // A missing history table gives an empty list instead of an error.
        if (e.ErrorCode() != kNoSuchTable)
            throw;
    }
    return events;
}

// No error is caught here, so a missing table is not turned into an empty list. Because ids come
// in ascending order, the last returned id can serve as the next afterId.
QList<StationEvent> LinesAfter(TMyConnection &connection, qint64 afterId, int limit)
{
    QList<StationEvent> events;
    ReadQuery()
        .Add(QStringLiteral("SELECT VERLAUF_ID, STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT FROM ESD_STATIONEN_VERLAUF "
                            "WHERE VERLAUF_ID > ? ORDER BY VERLAUF_ID LIMIT ?"),
             {afterId, limit})
        .Run(connection, [&](const QSqlQuery &q) {
            events << eventOf(q);
            return true;
        });
    return events;
}

qint64 NewestId(TMyConnection &connection)
{
    // COALESCE makes an empty table read as 0; the callback stores the single row and returns
    // false.
    qint64 id = 0;
    ReadQuery()
        .Add(QStringLiteral("SELECT COALESCE(MAX(VERLAUF_ID), 0) FROM ESD_STATIONEN_VERLAUF"))
        .Run(connection, [&](const QSqlQuery &q) {
            id = q.value(0).toLongLong();
            return false;
        });
    return id;
}

}  // namespace StationQueries
