#pragma once
// The one source of time for the station. Tests fix it; the station reads the clocks.
//
// Now() is the wall time (time stamps, the green/red rule, the nightly reload).
// MonotonicMs() only ever moves forward, whatever happens to the wall clock: pauses,
// back-off and time-outs are measured with it.

#include <QDateTime>
#include <QtGlobal>

namespace Clock {

QDateTime Now();
// Freezes Now() at the given moment (until ResetForTesting).
void SetFixedForTesting(const QDateTime &moment);

// Milliseconds since some fixed moment of this run.
qint64 MonotonicMs();
// Moves MonotonicMs() forward without waiting.
void AdvanceForTesting(qint64 milliseconds);

// Back to the real wall clock.
void ResetForTesting();

}  // namespace Clock
