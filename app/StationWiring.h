#pragma once
// Where the station's windows meet. No window includes another window's header: each
// one says what it needs by a signal, and this unit connects them, once the globals
// exist. The connections look the globals up when they fire, so a test may replace one.

struct StationServices;
class TTesterCheckWindow;

void WireStation(StationServices &services);
// Undoes what WireStation set outside the windows (seams of the logic).
void UnwireStation();
// "Prüfgerät prüfen" once somebody has opened it; nullptr before.
TTesterCheckWindow *TesterCheckWindow();
