#pragma once
// "Heute", the start page: who of every department has passed today, who failed only,
// who has not been tested. The content part is fetched again every few seconds by the
// page's own script (heute.js).

#include "auswertung/pages/PageContext.h"

namespace HeutePage {

WebResponse Render(const PageContext &context);
// The content of <main> alone, for the refresh.
WebResponse Content(const PageContext &context);
// Shared for a moment between all who ask when the context offers a RecentResult.
QString ContentHtml(const PageContext &context);

}  // namespace HeutePage
