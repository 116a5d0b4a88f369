#pragma once
// What the HR import's pages load beside themselves, from memory (no database): how far
// the session's running import is (JSON, asked every half second while the preview or
// the confirmation is being made) and the pictures of the new and changed photos of the
// session's preview.

#include "auswertung/http/WebTypes.h"
#include "auswertung/pages/PageLayout.h"

class ImportPreviews;
class ImportProgress;

namespace ImportProgressPages {

// GET /stammdaten/import/stand?nr=ID → {"schritt", "erledigt", "von", "fertig"}; 404 when
// the session has no such job.
WebResponse Progress(const WebRequest &request, const Viewer &viewer, ImportProgress &progress);
// GET /stammdaten/import/bild?vorschau=ID&nr=N: the small picture of the preview's change N.
WebResponse Picture(const WebRequest &request, const Viewer &viewer, ImportPreviews &previews, qint64 nowMs);

}  // namespace ImportProgressPages
