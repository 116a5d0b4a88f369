#pragma once
// One database and one set of station globals for a whole test program, the station's
// connection (FDM->MyCon) pointed at that database. Registered once per program:
//
//     TestDatabase &Db() { return StationDatabase(QStringLiteral("contacts")); }
//
// The database is made before the first test and dropped after the last.

#include "tests/support/TestDatabase.h"

#include <QString>

// The program's database; tag names it on the first call (later calls ignore it).
TestDatabase &StationDatabase(const QString &tag);
// Registers the environment; call at namespace scope so it runs before main().
bool UseStationDatabase(const QString &tag);
