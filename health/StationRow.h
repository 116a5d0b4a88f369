#pragma once
// The statements of a station's own row (ESD_STATIONEN) and its history
// (ESD_STATIONEN_VERLAUF). Run on the heartbeat's database worker only.

#include "health/StationState.h"

#include <QDateTime>
#include <QList>

class TMyConnection;

namespace StationRow {

// The server certificate's expiry as MariaDB's status Ssl_server_not_after tells it
// ("Jan 13 00:43:57 2027 GMT"), in UTC; invalid when it is no such date.
QDateTime ServerCertificateExpiry(const QString &statusValue);

// The server's clock against the station's: seconds the station is ahead (negative:
// behind), measured over one round trip. Raises EMyError.
int MeasureClockOffset(TMyConnection &connection);

// Writes the history lines (their times moved onto the server's clock by offsetSeconds)
// and the row, in one transaction; the row's LETZTES_LEBENSZEICHEN is the server's now.
// The row also tells whether the heartbeat's connection is encrypted, with the cipher,
// and until when the server's certificate is valid. A database whose step of the waiting
// checks or of the encryption has not run yet gets the row without their columns.
// Raises EMyError; nothing is written then.
void Write(TMyConnection &connection, const StationState &state, const QList<StateChange> &lines, int offsetSeconds);

}  // namespace StationRow
