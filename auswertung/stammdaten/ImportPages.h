#pragma once
// The HR import's pages: the upload (a CSV file and, for the photos, a ZIP archive), the
// preview of what would change, and the confirmation that writes exactly that preview.

#include "auswertung/http/WebTypes.h"

struct StammdatenContext;

namespace ImportPages {

// Rows of each kind the preview lists; the counts above them are always complete.
constexpr int RowsShown = 1000;

// GET /stammdaten/import
WebResponse Form(const StammdatenContext &context);
// POST /stammdaten/import (multipart): datei (CSV), fotos (ZIP, optional), abschalten.
// The preview, kept for the session (ImportPreviews); nothing is written.
WebResponse Preview(const StammdatenContext &context);
// POST /stammdaten/import/uebernehmen: vorschau (the preview's number). Writes the
// session's preview of that number, person by person, and says what was saved.
WebResponse Confirm(const StammdatenContext &context);

}  // namespace ImportPages
