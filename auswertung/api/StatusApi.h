#pragma once
// GET /api/v1/personen/{personalnummer}/status: may this person enter now? As the
// stations' door on a valid pass decides it (EntryCheck: a valid pass by the person's
// department's rule and no failure since) and until when, the last verdict, whether an absence covers today (never its kind). The number is compared
// exactly, as a badge reader's; a number that only inactive people carry is unknown.

#include "auswertung/api/ApiRoute.h"

namespace StatusApi {

WebResponse Status(const ApiCall &call);

}  // namespace StatusApi
