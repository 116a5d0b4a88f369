#include "door/DoorLogStore.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"

namespace DoorLogStore {

namespace {

// IGNORE only skips the row whose identity is there already; the other errors still raise
// (the strict mode of the session turns bad values into errors).
const QString kInsert = QStringLiteral(
    "INSERT IGNORE INTO ESD_TUER_PROTOKOLL (KENNUNG, STATION, MITARBEITER_ID, ZEITPUNKT, GRUND) "
    "VALUES (:Kennung, :Station, :Mitarbeiter, :Zeitpunkt, :Grund)");

}  // namespace

void Write(TMyConnection &connection, const DoorOpening &opening)
{
    TMyQuery query(&connection);
    query.SQL.SetText(kInsert);
    query.ParamByName(QStringLiteral("Kennung")).SetAsString(opening.Kennung);
    query.ParamByName(QStringLiteral("Station")).SetAsString(opening.Station.left(64));
    query.ParamByName(QStringLiteral("Mitarbeiter")).SetAsString(QString::number(opening.Mitarbeiter_ID));
    query.ParamByName(QStringLiteral("Zeitpunkt")).SetAsDateTime(opening.Zeitpunkt);
    query.ParamByName(QStringLiteral("Grund")).SetAsString(opening.Grund.left(64));
    query.ExecSQL();
}

}  // namespace DoorLogStore
