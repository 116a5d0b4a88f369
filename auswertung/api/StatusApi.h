#pragma once
// GET /api/v1/personen/{personalnummer}/status: may this person enter now? A valid pass
// (by the stations' rule, [Personenerdung] Gueltigkeit_Stunden) and until when, the last
// verdict, whether an absence covers today (never its kind). The number is compared
// exactly, as a badge reader's; a number that only inactive people carry is unknown.

#include "auswertung/api/ApiRoute.h"

namespace StatusApi {

WebResponse Status(const ApiCall &call);

}  // namespace StatusApi
