#pragma once
// What the two screens share besides the globals: the database worker that runs every
// statement, the employees as last loaded, their photos, the writers of the verdicts and of
// the checks of the tester, the
// door that a pass opens, and the station's heartbeat with a worker of its own (so that
// nothing the screens ask of the database waits behind it). Made before the screens and
// handed to them; freed after them.

#include "db/DatabaseWorker.h"
#include "door/DoorRelay.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "health/StationHeartbeat.h"
#include "measurement/logic/VerdictWriter.h"
#include "verification/logic/VerificationWriter.h"

struct StationServices {
    TDatabaseWorker Worker;
    TRoster Roster;
    TPhotoCache Photos;
    TVerdictWriter Verdicts{&Worker, TMeasurementJournal::DefaultPath()};
    TVerificationWriter Verifications{&Worker};
    TDoorRelay Door;
    TDatabaseWorker HealthWorker;
    TStationHeartbeat Heartbeat{&HealthWorker};
};

// Those of the running station; valid between CreateGlobals and DestroyGlobals.
StationServices &Services();
