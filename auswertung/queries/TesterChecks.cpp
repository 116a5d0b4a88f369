/*
 * Builds each tester's check status from two statements. One takes the newest check per tester and
 * its newest passed check; the other finds stations whose connected tester has no check at all.
 * Both carry the server's NOW(), which TesterCheckInfo uses to decide whether a check is overdue
 * and by how long. Latest merges and sorts the two lists, and History lists single checks with
 * their readings folded into one text. A missing table gives an empty result instead of an error.
 */
#include "auswertung/queries/TesterChecks.h"

#include "auswertung/queries/ReadQuery.h"
#include "auswertung/queries/StationStatus.h"
#include "db/YesNo.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// Error code of a missing table.
constexpr int kNoSuchTable = 1146;

// The newest check of each tester, and the newest one that passed, beside the server's now.
const QString kLatest = QStringLiteral(
    "SELECT L.PRUEFGERAET, L.STATION, L.ZEITPUNKT, L.BESTANDEN, L.PRUEFER, B.ZEITPUNKT, B.INTERVALL_TAGE, NOW() "
    "FROM (SELECT P.*, ROW_NUMBER() OVER (PARTITION BY P.PRUEFGERAET ORDER BY P.ZEITPUNKT DESC, P.PRUEFUNG_ID DESC) AS R "
    "      FROM ESD_PRUEFGERAET_PRUEFUNG P) L "
    "LEFT JOIN (SELECT P.PRUEFGERAET, P.ZEITPUNKT, P.INTERVALL_TAGE, "
    "           ROW_NUMBER() OVER (PARTITION BY P.PRUEFGERAET ORDER BY P.ZEITPUNKT DESC, P.PRUEFUNG_ID DESC) AS R "
    "           FROM ESD_PRUEFGERAET_PRUEFUNG P WHERE P.BESTANDEN = 'J') B "
    "  ON B.PRUEFGERAET = L.PRUEFGERAET AND B.R = 1 "
    "WHERE L.R = 1 ORDER BY L.PRUEFGERAET");

// The stations that have reported a tester connected and whose tester has no check.
const QString kNeverChecked = QStringLiteral(
    "SELECT S.STATION, NOW() FROM ESD_STATIONEN S "
    "WHERE NOT EXISTS (SELECT 1 FROM ESD_PRUEFGERAET_PRUEFUNG P WHERE P.PRUEFGERAET = S.STATION) "
    "AND (S.TESTGERAET_VERBUNDEN = 'J' OR EXISTS (SELECT 1 FROM ESD_STATIONEN_VERLAUF V WHERE V.STATION = S.STATION "
    "     AND V.MERKMAL = 'Testgeraet' AND V.IN_ORDNUNG = 'J')) "
    "ORDER BY S.STATION");

// The LEFT JOIN keeps checks that have no readings. GROUP_CONCAT folds each check's readings, in
// MESSWERT_ID order, into one text of channel, value and tolerance verdict, separated by "; ".
const QString kHistory = QStringLiteral(
    "SELECT P.ZEITPUNKT, P.PRUEFGERAET, P.STATION, P.PRUEFER, P.BESTANDEN, "
    "GROUP_CONCAT(CONCAT(M.KANAL, ' ', M.MESSWERT, IF(M.BESTANDEN = 'J', ' (in Ordnung)', ' (außerhalb der Toleranz)')) "
    "             ORDER BY M.MESSWERT_ID SEPARATOR '; ') "
    "FROM ESD_PRUEFGERAET_PRUEFUNG P LEFT JOIN ESD_PRUEFGERAET_MESSWERTE M ON M.KENNUNG = P.KENNUNG "
    "GROUP BY P.PRUEFUNG_ID ORDER BY P.ZEITPUNKT DESC, P.PRUEFUNG_ID DESC LIMIT ?");

// NULL becomes an invalid QDateTime, which NeverChecked, DueAt and Overdue test.
QDateTime dateTimeOf(const QVariant &value)
{
    return value.isNull() ? QDateTime() : value.toDateTime();
}

}  // namespace

// The cases are tested in order, so an overdue tester is reported as overdue even if its last
// check failed. Example: a last pass 33 days before now with a 30-day interval was due 3 days ago.
// Since then gets 259200 s, and the text reads "seit 3 Tagen überfällig".
QString TesterCheckInfo::StatusText() const
{
    if (NeverChecked())
        return QStringLiteral("noch nie geprüft");
    if (!lastPassedAt.isValid())
        return QStringLiteral("noch keine bestandene Prüfung");
    const QString due = DateToStr(DueAt().date());
    if (Overdue())
        return QStringLiteral("seit %1 überfällig (fällig am %2)").arg(StationStatus::Since(int(DueAt().secsTo(now))), due);
    if (!lastPassed)
        return QStringLiteral("letzte Prüfung nicht bestanden; fällig am %1").arg(due);
    return QStringLiteral("fällig am %1").arg(due);
}

namespace TesterChecks {

QList<TesterCheckInfo> Latest(TMyConnection &connection, bool *noTable)
{
    if (noTable)
        *noTable = false;
    QList<TesterCheckInfo> testers;
    try {
        // ROW_NUMBER picks the newest check per tester, with ties broken by PRUEFUNG_ID; the LEFT
        // JOIN leaves the passed columns NULL for a tester that never passed.
        ReadQuery().Add(kLatest).Run(connection, [&](const QSqlQuery &q) {
            TesterCheckInfo t;
            t.pruefgeraet = q.value(0).toString();
            t.station = q.value(1).toString();
            t.lastAt = dateTimeOf(q.value(2));
            t.lastPassed = IsYes(q.value(3).toString());
            t.lastPruefer = q.value(4).toString();
            t.lastPassedAt = dateTimeOf(q.value(5));
            t.intervallTage = q.value(6).toInt();
            t.now = dateTimeOf(q.value(7));
            testers << t;
            return true;
        });
    } catch (const EMyError &e) {
        // A missing checks table ends here with noTable set, and the never-checked stations are
        // not asked for.
        if (e.ErrorCode() != kNoSuchTable)
            throw;
        if (noTable)
            *noTable = true;
        return testers;
    }
    try {
        // These stations have no check row, so none of them repeats a tester from the first
        // statement. The station's name stands for the tester, and every check field stays empty.
        ReadQuery().Add(kNeverChecked).Run(connection, [&](const QSqlQuery &q) {
            TesterCheckInfo t;
            t.pruefgeraet = q.value(0).toString();
            t.station = t.pruefgeraet;
            t.now = dateTimeOf(q.value(1));
            testers << t;
            return true;
        });
    } catch (const EMyError &e) {
        if (e.ErrorCode() != kNoSuchTable)  // no stations' table yet: no tester known from it
            throw;
    }
    // The two lists arrive one after the other, so they are sorted together by name using
    // QString's plain comparison.
    std::sort(testers.begin(), testers.end(),
              [](const TesterCheckInfo &a, const TesterCheckInfo &b) { return a.pruefgeraet < b.pruefgeraet; });
    return testers;
}

QList<TesterCheckEntry> History(TMyConnection &connection, int limit)
{
    QList<TesterCheckEntry> entries;
    try {
        ReadQuery().Add(kHistory, {limit}).Run(connection, [&](const QSqlQuery &q) {
            TesterCheckEntry e;
            e.at = dateTimeOf(q.value(0));
            e.pruefgeraet = q.value(1).toString();
            e.station = q.value(2).toString();
            e.pruefer = q.value(3).toString();
            e.passed = IsYes(q.value(4).toString());
            e.readings = q.value(5).toString();
            entries << e;
            return true;
        });
    } catch (const EMyError &e) {
        // A missing table gives an empty history.
        if (e.ErrorCode() != kNoSuchTable)
            throw;
    }
    return entries;
}

}  // namespace TesterChecks
