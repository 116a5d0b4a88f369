#include "health/StationRow.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "db/YesNo.h"
#include "platform/Clock.h"

namespace StationRow {

namespace {

const QString kServerNow = QStringLiteral("SELECT NOW(3) AS JETZT");

const QString kUpsertRow = QStringLiteral(
    "INSERT INTO ESD_STATIONEN (STATION, VERSION, GESTARTET_AM, LETZTES_LEBENSZEICHEN, TESTGERAET_VERBUNDEN, "
    "DATENBANK_ERREICHBAR, WARTENDE_MESSUNGEN, AELTESTE_WARTENDE, AUSGESONDERT, TUERMODUL, LETZTE_MESSUNG, UHR_ABWEICHUNG_S) "
    "VALUES (:Station, :Version, :Gestartet, NOW(), :Testgeraet, :Datenbank, :Wartend, :Aelteste, :Ausgesondert, :Tuer, "
    ":LetzteMessung, :Abweichung) "
    "ON DUPLICATE KEY UPDATE VERSION = VALUES(VERSION), GESTARTET_AM = VALUES(GESTARTET_AM), LETZTES_LEBENSZEICHEN = NOW(), "
    "TESTGERAET_VERBUNDEN = VALUES(TESTGERAET_VERBUNDEN), DATENBANK_ERREICHBAR = VALUES(DATENBANK_ERREICHBAR), "
    "WARTENDE_MESSUNGEN = VALUES(WARTENDE_MESSUNGEN), AELTESTE_WARTENDE = VALUES(AELTESTE_WARTENDE), "
    "AUSGESONDERT = VALUES(AUSGESONDERT), TUERMODUL = VALUES(TUERMODUL), LETZTE_MESSUNG = VALUES(LETZTE_MESSUNG), "
    "UHR_ABWEICHUNG_S = VALUES(UHR_ABWEICHUNG_S)");

const QString kInsertLine = QStringLiteral(
    "INSERT INTO ESD_STATIONEN_VERLAUF (STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT) VALUES (:Station, :Zeitpunkt, :Merkmal, "
    ":InOrdnung, :Text)");

// To the whole second, as the columns keep it.
QDateTime seconds(const QDateTime &moment)
{
    if (!moment.isValid())
        return moment;
    const QDateTime local = moment.toLocalTime();
    return local.addMSecs(-local.time().msec());
}

void setMoment(TParam &param, const QDateTime &moment)
{
    if (moment.isValid())
        param.SetAsDateTime(seconds(moment));
    else
        param.Clear();
}

}  // namespace

int MeasureClockOffset(TMyConnection &connection)
{
    TMyQuery query(&connection);
    query.SQL.SetText(kServerNow);
    const qint64 askedAt = Clock::MonotonicMs();
    const QDateTime stationBefore = Clock::Now();
    query.Open();
    // The server read its clock about halfway through the round trip.
    const QDateTime station = stationBefore.addMSecs((Clock::MonotonicMs() - askedAt) / 2);
    const QDateTime server = query.FieldByName(QStringLiteral("JETZT")).AsVariant().toDateTime();
    return int(qRound64(server.msecsTo(station.toLocalTime()) / 1000.0));
}

void Write(TMyConnection &connection, const StationState &state, const QList<StateChange> &lines, int offsetSeconds)
{
    TMyQuery query(&connection);
    TTransaction transaction(connection);
    if (!lines.isEmpty()) {
        query.SQL.SetText(kInsertLine);
        for (const StateChange &line : lines) {
            query.ParamByName(QStringLiteral("Station")).SetAsString(state.Station);
            setMoment(query.ParamByName(QStringLiteral("Zeitpunkt")), line.At.addSecs(-offsetSeconds));
            query.ParamByName(QStringLiteral("Merkmal")).SetAsString(line.Merkmal);
            query.ParamByName(QStringLiteral("InOrdnung")).SetAsString(YesNo(line.InOrdnung));
            query.ParamByName(QStringLiteral("Text")).SetAsString(line.Text.left(255));
            query.ExecSQL();
        }
    }
    query.SQL.SetText(kUpsertRow);
    query.ParamByName(QStringLiteral("Station")).SetAsString(state.Station);
    query.ParamByName(QStringLiteral("Version")).SetAsString(state.Version.left(32));
    setMoment(query.ParamByName(QStringLiteral("Gestartet")), state.GestartetAm);
    query.ParamByName(QStringLiteral("Testgeraet")).SetAsString(YesNo(state.TesterConnected));
    query.ParamByName(QStringLiteral("Datenbank")).SetAsString(YesNo(state.DatabaseReachable));
    query.ParamByName(QStringLiteral("Wartend")).SetAsString(QString::number(state.Waiting));
    // The oldest waiting verdict on the server's clock, so that its age can be told
    // against the server's now even when the station falls silent.
    setMoment(query.ParamByName(QStringLiteral("Aelteste")),
              state.OldestWaiting.isValid() ? state.OldestWaiting.addSecs(-offsetSeconds) : QDateTime());
    query.ParamByName(QStringLiteral("Ausgesondert")).SetAsString(QString::number(state.SetAside));
    query.ParamByName(QStringLiteral("Tuer")).SetAsString(state.DoorProblem.left(255));
    setMoment(query.ParamByName(QStringLiteral("LetzteMessung")), state.LastVerdictAt);
    query.ParamByName(QStringLiteral("Abweichung")).SetAsString(QString::number(offsetSeconds));
    query.ExecSQL();
    transaction.Commit();
}

}  // namespace StationRow
