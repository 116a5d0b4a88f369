#pragma once
// Hands the heartbeat what it looks at: the journal of the verdicts, the tester's device,
// and what the screens know (verdicts held in memory, the door's problem, the last verdict).
// It begins once the main screen has read the settings.

struct StationServices;

void WireHeartbeat(StationServices &services);
