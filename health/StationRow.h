#pragma once
// The statements of a station's own row (ESD_STATIONEN) and its history
// (ESD_STATIONEN_VERLAUF). Run on the heartbeat's database worker only.

#include "health/StationState.h"

#include <QDateTime>
#include <QList>

class TMyConnection;

namespace StationRow {

// The server's clock against the station's: seconds the station is ahead (negative:
// behind), measured over one round trip. Raises EMyError.
int MeasureClockOffset(TMyConnection &connection);

// Writes the history lines (their times moved onto the server's clock by offsetSeconds)
// and the row, in one transaction; the row's LETZTES_LEBENSZEICHEN is the server's now.
// A database whose step of the waiting checks has not run yet gets the row without them.
// Raises EMyError; nothing is written then.
void Write(TMyConnection &connection, const StationState &state, const QList<StateChange> &lines, int offsetSeconds);

}  // namespace StationRow
