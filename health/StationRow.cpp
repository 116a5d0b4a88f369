#include "health/StationRow.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "db/YesNo.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QLocale>

namespace StationRow {

namespace {

const QString kServerNow = QStringLiteral("SELECT NOW(3) AS JETZT");

constexpr int kUnknownColumn = 1054;

// What the row says: every column, or without those of a step that has not run yet.
enum class Columns { All, WithoutTls, WithoutChecks };

QString upsertRow(Columns columns)
{
    const bool withChecks = columns != Columns::WithoutChecks;
    const bool withTls = columns == Columns::All;
    return QStringLiteral(
               "INSERT INTO ESD_STATIONEN (STATION, VERSION, GESTARTET_AM, LETZTES_LEBENSZEICHEN, TESTGERAET_VERBUNDEN, "
               "DATENBANK_ERREICHBAR, WARTENDE_MESSUNGEN, AELTESTE_WARTENDE, AUSGESONDERT, TUERMODUL, LETZTE_MESSUNG, "
               "UHR_ABWEICHUNG_S%1%4) "
               "VALUES (:Station, :Version, :Gestartet, NOW(), :Testgeraet, :Datenbank, :Wartend, :Aelteste, :Ausgesondert, :Tuer, "
               ":LetzteMessung, :Abweichung%2%5) "
               "ON DUPLICATE KEY UPDATE VERSION = VALUES(VERSION), GESTARTET_AM = VALUES(GESTARTET_AM), LETZTES_LEBENSZEICHEN = NOW(), "
               "TESTGERAET_VERBUNDEN = VALUES(TESTGERAET_VERBUNDEN), DATENBANK_ERREICHBAR = VALUES(DATENBANK_ERREICHBAR), "
               "WARTENDE_MESSUNGEN = VALUES(WARTENDE_MESSUNGEN), AELTESTE_WARTENDE = VALUES(AELTESTE_WARTENDE), "
               "AUSGESONDERT = VALUES(AUSGESONDERT), TUERMODUL = VALUES(TUERMODUL), LETZTE_MESSUNG = VALUES(LETZTE_MESSUNG), "
               "UHR_ABWEICHUNG_S = VALUES(UHR_ABWEICHUNG_S)%3%6")
        .arg(withChecks ? QStringLiteral(", WARTENDE_PRUEFUNGEN, AELTESTE_WARTENDE_PRUEFUNG") : QString(),
             withChecks ? QStringLiteral(", :PruefungenWartend, :AeltestePruefung") : QString(),
             withChecks ? QStringLiteral(
                 ", WARTENDE_PRUEFUNGEN = VALUES(WARTENDE_PRUEFUNGEN), AELTESTE_WARTENDE_PRUEFUNG = VALUES(AELTESTE_WARTENDE_PRUEFUNG)")
                        : QString(),
             withTls ? QStringLiteral(", DB_VERSCHLUESSELUNG, DB_ZERTIFIKAT_BIS") : QString(),
             withTls ? QStringLiteral(", :Verschluesselung, :ZertifikatBis") : QString(),
             withTls ? QStringLiteral(", DB_VERSCHLUESSELUNG = VALUES(DB_VERSCHLUESSELUNG), DB_ZERTIFIKAT_BIS = VALUES(DB_ZERTIFIKAT_BIS)")
                     : QString());
}

// How the heartbeat's own connection reaches the server: the stations' connections are
// all made with the same settings.
struct ConnectionTls {
    QString Cipher;               // empty: plain text
    QDateTime CertificateExpiry;  // UTC; invalid when plain or unknown
};

ConnectionTls connectionTls(TMyConnection &connection)
{
    ConnectionTls tls;
    tls.Cipher = connection.TlsCipher();
    if (tls.Cipher.isEmpty())
        return tls;
    TMyQuery query(&connection);
    query.SQL.SetText(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_server_not_after'"));
    query.Open();
    if (!query.Eof())
        tls.CertificateExpiry = ServerCertificateExpiry(query.FieldByName(QStringLiteral("Value")).AsString());
    return tls;
}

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

// The statement of the row with its values, with the columns the database has.
void setRow(TMyQuery &query, const StationState &state, int offsetSeconds, Columns columns, const ConnectionTls &tls)
{
    query.SQL.SetText(upsertRow(columns));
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
    if (columns != Columns::WithoutChecks) {
        query.ParamByName(QStringLiteral("PruefungenWartend")).SetAsString(QString::number(state.ChecksWaiting));
        setMoment(query.ParamByName(QStringLiteral("AeltestePruefung")),
                  state.OldestCheckWaiting.isValid() ? state.OldestCheckWaiting.addSecs(-offsetSeconds) : QDateTime());
    }
    if (columns == Columns::All) {
        if (tls.Cipher.isEmpty())
            query.ParamByName(QStringLiteral("Verschluesselung")).Clear();
        else
            query.ParamByName(QStringLiteral("Verschluesselung")).SetAsString(tls.Cipher.left(64));
        // Kept as UTC, as the server tells it.
        if (tls.CertificateExpiry.isValid())
            query.ParamByName(QStringLiteral("ZertifikatBis"))
                .SetAsString(tls.CertificateExpiry.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        else
            query.ParamByName(QStringLiteral("ZertifikatBis")).Clear();
    }
}

}  // namespace

QDateTime ServerCertificateExpiry(const QString &statusValue)
{
    // "Jan 13 00:43:57 2027 GMT" (a one-digit day has two blanks before it).
    QDateTime at = QLocale::c().toDateTime(statusValue.simplified(), QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    if (!at.isValid())
        return QDateTime();
    at.setTimeSpec(Qt::UTC);
    return at;
}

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
    const ConnectionTls tls = connectionTls(connection);
    // A database whose steps of the waiting checks or of the encryption have not run yet:
    // the row without their columns (the lines before it stay in the transaction). Tried
    // anew at every write, so the columns fill as soon as the steps have run.
    for (const Columns columns : {Columns::All, Columns::WithoutTls, Columns::WithoutChecks}) {
        setRow(query, state, offsetSeconds, columns, tls);
        try {
            query.ExecSQL();
            break;
        } catch (const EMyError &e) {
            if (e.ErrorCode() != kUnknownColumn || columns == Columns::WithoutChecks)
                throw;
        }
    }
    transaction.Commit();
}

}  // namespace StationRow
