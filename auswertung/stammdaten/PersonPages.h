#pragma once
// Mitarbeiter verwalten: the form of one person (new or existing) and its save (the list
// is PersonListPage). Nothing is ever deleted: a person who left is set inactive.

#include "auswertung/http/WebTypes.h"

#include <QStringList>

struct StammdatenContext;

namespace PersonPages {

// GET /stammdaten/person: id=N, or none for a new person; gespeichert=1 after a save.
WebResponse Form(const StammdatenContext &context);
// POST /stammdaten/person: the form's fields; 303 to the form on success, else the form
// again with the reasons (422; 409 when someone else changed the person meanwhile).
WebResponse Save(const StammdatenContext &context);
// POST /stammdaten/abwesenheit: adds, ends or removes an absence of the person (see
// AbsencePages::Change); 303 to the form, else the form with the reasons.
WebResponse SaveAbsence(const StammdatenContext &context);
// The form of the stored person with the reasons a change was refused.
WebResponse FormOf(const StammdatenContext &context, int id, const QStringList &problems, int status);

}  // namespace PersonPages
