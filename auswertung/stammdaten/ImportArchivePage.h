#pragma once
// The HR import's photo archive, sent on its own before the CSV file (the upload page's
// script posts the file as it is, with the session's form token in the header): written to
// disk as it arrives, its directory checked, and kept for the session (ImportArchives)
// until the file's preview takes its photos. The answer is JSON for the script: the
// archive's id and how many files it holds, or the German reason naming the archive.

#include "auswertung/http/WebTypes.h"

struct StammdatenContext;

namespace ImportArchivePage {

// POST /stammdaten/import/fotos: the body is the ZIP archive; header
// X-Schwellwacht-Dateiname: its name (percent-encoded).
WebResponse Upload(const StammdatenContext &context);

}  // namespace ImportArchivePage
