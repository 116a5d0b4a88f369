#pragma once
// GET /api/v1/messungen?seit=ZEIGER&limit=N: the verdicts in the order of their numbers,
// after the pointer the last answer gave ("weiter"); no offset, so following a million
// rows costs the same per call from the first to the last. Nothing is missed and nothing
// comes twice: a verdict behind a gap in the numbers waits until the gap can no longer
// fill (VerdictWatermark).

#include "auswertung/api/ApiRoute.h"

namespace MessungenApi {

constexpr int DefaultLimit = 500;
constexpr int MaxLimit = 5000;

WebResponse Messungen(const ApiCall &call);

}  // namespace MessungenApi
