#pragma once
// Abteilungen: the list of departments with who answers for them, the form of one
// (new or existing), and its save. A department is switched off, never deleted.

#include "auswertung/http/WebTypes.h"

struct StammdatenContext;

namespace DepartmentPages {

// GET /stammdaten/abteilungen
WebResponse List(const StammdatenContext &context);
// GET /stammdaten/abteilung: id=N, or none for a new one; gespeichert=1 after a save.
WebResponse Form(const StammdatenContext &context);
// POST /stammdaten/abteilung: 303 to the list on success, else the form with the reasons.
WebResponse Save(const StammdatenContext &context);

}  // namespace DepartmentPages
