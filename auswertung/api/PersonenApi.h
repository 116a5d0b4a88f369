#pragma once
// The people from the HR system: PUT /api/v1/personen/{personalnummer} (one person) and
// POST /api/v1/personen:abgleich (the whole list, as the HR import's file; with
// ?abschalten=true the active people the list does not name are switched off, never
// otherwise; with ?probe=true nothing is written and the answer says what would be).
// Both go through the HR import itself (ImportRowChecker, HrImport::Plan and Apply): the
// same checks, the same save with its protocol rows ("API", the key's name), one
// transaction per person, photos (base64 in "foto") prepared and limited as the import's.

#include "auswertung/api/ApiRoute.h"

namespace PersonenApi {

WebResponse Put(const ApiCall &call);
WebResponse Abgleich(const ApiCall &call);

}  // namespace PersonenApi
