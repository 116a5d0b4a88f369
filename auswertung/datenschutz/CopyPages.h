#pragma once
// A person's own copy (right of access), from the person's master-data page, for a
// Verwalter: a print view (the browser saves it as PDF) or a ZIP file with one CSV file per
// table and the photo. Each is one view of the person in the access log.

#include "auswertung/http/WebTypes.h"

struct StammdatenContext;

namespace CopyPages {

// GET /stammdaten/auskunft?id=N
WebResponse Print(const StammdatenContext &context);
// GET /stammdaten/auskunft.zip?id=N
WebResponse Zip(const StammdatenContext &context);

}  // namespace CopyPages
