#pragma once
// The door log (ESD_TUER_PROTOKOLL, written by the stations): the openings of a station's
// door on a pass that was still valid, which write no verdict. A person's openings for their
// page (a view of the person, logged as such by the page), and per station how often the
// door opened so today, without names (the Stationen page names nobody).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TMyConnection;

struct DoorOpeningRow {
    QDateTime at;
    QString station;
    QString grund;  // "gueltig"
};

struct StationDoorOpenings {
    QString station;
    int today = 0;
    QDateTime last;
};

namespace DoorLog {

// The person's openings from von to bis (whole days), newest first, at most limit; empty
// with noTable set when the database has no door log yet. Raises EMyError otherwise.
QList<DoorOpeningRow> ForPerson(TMyConnection &connection, int mitarbeiterId, const QDate &von, const QDate &bis, int limit,
                                bool *noTable = nullptr);
// Each station whose door opened on a valid pass since `since` (whole days): how often today
// and when last.
QList<StationDoorOpenings> PerStation(TMyConnection &connection, const QDate &today, const QDate &since, bool *noTable = nullptr);

// "gültige Prüfung" for the reason as stored.
QString ReasonText(const QString &grund);

}  // namespace DoorLog
