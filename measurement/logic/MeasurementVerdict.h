#pragma once
// One verdict of the tester as the station records it: who was measured, under which
// name, and the values of the measurement.

#include "measurement/logic/TesterProtocol.h"

#include <QDateTime>
#include <QString>

struct MeasurementVerdict {
    QString Mitarbeiter_ID;  // as the measurement's contact record loaded it
    QString Name;            // text of edName: the login name, or the name a guest typed
    TesterMeasurement Measurement;
};

// A verdict together with what it carries into the database: its own identity (a UUID
// given when the verdict arrived, which makes writing it exactly-once), the row's time
// stamp and, for a pass, the employee's date of last measurement (read a moment later).
struct StampedVerdict {
    MeasurementVerdict Verdict;
    QDateTime Zeitstempel;
    QDateTime DatumEsdMessung;
    QString Kennung;  // empty only for entries that an older station version journaled
};

// The code as FEHLERCODE holds it: empty for a pass, even when a failed verdict of the
// same measurement left its code behind.
inline QString StoredFehlercode(const TesterMeasurement &measurement)
{
    return measurement.bMesswert_OK ? QString() : measurement.sMessung_Fehlercode;
}
