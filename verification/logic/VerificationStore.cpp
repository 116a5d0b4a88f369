/*
 * Writes one check into the database in a single transaction. It looks up the identity first, and
 * only when none is there does it insert the check's row and then one row per channel, committed
 * together. The check's moment is moved onto the server's clock by the offset measured before the
 * transaction begins.
 */
#include "verification/logic/VerificationStore.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "db/YesNo.h"
#include "health/StationRow.h"

namespace VerificationStore {

namespace {

const QString kFind = QStringLiteral("SELECT COUNT(*) AS N FROM ESD_PRUEFGERAET_PRUEFUNG WHERE KENNUNG = :Kennung");

const QString kInsertRun = QStringLiteral(
    "INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, INTERVALL_TAGE, BESTANDEN) "
    "VALUES (:Kennung, :Station, :Pruefgeraet, :Pruefer, :Zeitpunkt, :Intervall, :Bestanden)");

const QString kInsertReading = QStringLiteral(
    "INSERT INTO ESD_PRUEFGERAET_MESSWERTE (KENNUNG, KANAL, SOLLWERT_OHM, TOLERANZ_PROZENT, MESSWERT, MESSWERT_OHM, BESTANDEN) "
    "VALUES (:Kennung, :Kanal, :Soll, :Toleranz, :Messwert, :MesswertOhm, :Bestanden)");

// Up to 15 significant digits, so 750000 goes as "750000" and 0.5 goes as "0.5".
QString number(double value)
{
    return QString::number(value, 'g', 15);
}

}  // namespace

Outcome Write(TMyConnection &connection, const VerificationRun &run)
{
    const int offsetSeconds = StationRow::MeasureClockOffset(connection);
    TMyQuery query(&connection);
    TTransaction transaction(connection);
    query.SQL.SetText(kFind);
    query.ParamByName(QStringLiteral("Kennung")).SetAsString(run.Kennung);
    query.Open();
    // A check whose identity is there already writes nothing; the writer removes it from the
    // outbox all the same.
    if (query.FieldByName(QStringLiteral("N")).AsInteger() > 0)
        return Outcome::AlreadyThere;  // the guard ends the transaction
    query.SQL.SetText(kInsertRun);
    query.ParamByName(QStringLiteral("Kennung")).SetAsString(run.Kennung);
    // Cut to 64, 64 and 32 characters; below, the channel is cut to 16 and the raw reading to 20.
    query.ParamByName(QStringLiteral("Station")).SetAsString(run.Station.left(64));
    query.ParamByName(QStringLiteral("Pruefgeraet")).SetAsString(run.Pruefgeraet.left(64));
    query.ParamByName(QStringLiteral("Pruefer")).SetAsString(run.Pruefer.left(32));
    // The offset is subtracted: with 90 seconds, a check at 10:00:30 station time goes in as
    // 09:59:00, and 09:59:00.734 then loses its milliseconds.
    const QDateTime onServer = run.Zeitpunkt.toLocalTime().addSecs(-offsetSeconds);
    query.ParamByName(QStringLiteral("Zeitpunkt")).SetAsDateTime(onServer.addMSecs(-onServer.time().msec()));
    query.ParamByName(QStringLiteral("Intervall")).SetAsString(QString::number(run.IntervallTage));
    query.ParamByName(QStringLiteral("Bestanden")).SetAsString(YesNo(run.Bestanden()));
    query.ExecSQL();
    query.SQL.SetText(kInsertReading);
    for (const VerificationReading &r : run.Kanaele) {
        query.ParamByName(QStringLiteral("Kennung")).SetAsString(run.Kennung);
        query.ParamByName(QStringLiteral("Kanal")).SetAsString(r.Kanal.left(16));
        query.ParamByName(QStringLiteral("Soll")).SetAsString(number(r.SollOhm));
        query.ParamByName(QStringLiteral("Toleranz")).SetAsString(number(r.ToleranzProzent));
        query.ParamByName(QStringLiteral("Messwert")).SetAsString(r.Messwert.left(20));
        // Cleared when there is no value, as for OVR, so the number bound for the channel before
        // does not carry over.
        if (r.MesswertOhm)
            query.ParamByName(QStringLiteral("MesswertOhm")).SetAsString(number(*r.MesswertOhm));
        else
            query.ParamByName(QStringLiteral("MesswertOhm")).Clear();
        query.ParamByName(QStringLiteral("Bestanden")).SetAsString(YesNo(r.Bestanden));
        query.ExecSQL();
    }
    // An exception in any statement before this point leaves the check without any row.
    transaction.Commit();
    return Outcome::Written;
}

}  // namespace VerificationStore
