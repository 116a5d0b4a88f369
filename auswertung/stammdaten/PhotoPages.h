#pragma once
// A person's photo on the master-data pages: shown from the database, replaced by an
// upload (a file, or the picture the page's camera took) that PhotoPreparation turns into
// the station's JPEG.

#include "auswertung/http/WebTypes.h"

struct StammdatenContext;

namespace PhotoPages {

// GET /stammdaten/foto?id=N: the stored JPEG (404 when there is none).
WebResponse Show(const StammdatenContext &context);
// POST /stammdaten/foto (multipart): id, version, links/oben/breite (the frame), file "foto".
// 303 to the person's form, or the form's page with the reason.
WebResponse Save(const StammdatenContext &context);

}  // namespace PhotoPages
