#pragma once
// When a station's problem turns red on the Stationen page and alerts somebody
// ([Stationen] in Auswertung.ini).

struct StationThresholds {
    int silentMinutes = 3;    // no heartbeat for so long (the stations write every minute)
    int testerMinutes = 5;    // the tester unplugged for so long
    int waitingMinutes = 10;  // the oldest verdict waiting for so long
};
