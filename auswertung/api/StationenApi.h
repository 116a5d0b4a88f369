#pragma once
// GET /api/v1/stationen: every station's state as the Stationen page shows it (the
// heartbeats, each problem with its kind and whether it is past its threshold, the
// overall level) and every tester's check.

#include "auswertung/api/ApiRoute.h"

namespace StationenApi {

WebResponse Stationen(const ApiCall &call);

}  // namespace StationenApi
