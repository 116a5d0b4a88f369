#pragma once
// Absences in the master data: the section of a person's form (the absences with their
// buttons, and a line to add one), its POST, and the import of absences from a CSV file
// with a preview that writes nothing until it is confirmed.

#include "auswertung/http/WebTypes.h"
#include "auswertung/stammdaten/PersonStore.h"

#include <QString>

struct StammdatenContext;

namespace AbsencePages {

// The "Abwesenheiten" section of the person's form.
QString Section(const StammdatenContext &context, int mitarbeiterId);
// The change a POST /stammdaten/abwesenheit asks for: aktion=neu (mitarbeiter, von, bis,
// art), beenden or entfernen (id, version), aendern (id, version, von, bis, art). `person`
// is the person whose form it came from (0 when the request names none); the page answers
// with that form.
SaveOutcome Change(const StammdatenContext &context, int &person);
// GET /stammdaten/abwesenheiten: the import's upload form (eingetragen=N after an import).
WebResponse ImportForm(const StammdatenContext &context);
// POST /stammdaten/abwesenheiten: schritt=vorschau with the file (datei), or
// schritt=eintragen with the file of the preview (daten) and its count (erwartet).
WebResponse Import(const StammdatenContext &context);

}  // namespace AbsencePages
