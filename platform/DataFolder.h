#pragma once
// The station's own folder of data (journal of verdicts, log, the tester checks kept on
// the station): the same whichever program asks, the station or the administrator's tools.

#include <QString>

QString StationDataFolder();
