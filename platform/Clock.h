#pragma once
// The one source of "now" for the station. Tests fix it; the station reads the wall clock.

#include <QDateTime>

namespace Clock {

QDateTime Now();
// Freezes Now() at the given moment (until Reset).
void SetFixed(const QDateTime &moment);
void Reset();

}  // namespace Clock
