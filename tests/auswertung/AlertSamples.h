#pragma once
// A station as the alert tests start from it: heard from seconds ago, tester connected,
// nothing waiting.

#include "auswertung/queries/StationQueries.h"

inline StationInfo HealthyStation(const QString &name)
{
    StationInfo s;
    s.station = name;
    s.silentSeconds = 10;
    s.testerConnected = true;
    return s;
}
