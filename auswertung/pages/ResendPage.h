#pragma once
// A form sent with a token that no longer belongs to the session (the page was open over a
// new login, or across a restart of the service): instead of losing what was typed, the
// page holds the sent fields and asks to send them again with the session's token.

#include "auswertung/http/WebTypes.h"
#include "auswertung/pages/PageLayout.h"

namespace ResendPage {

// Whether a refused form may be offered again: a plain form (no file, which a page cannot
// hold) whose browser names this service as the page it came from. A form of another
// site (Origin or Referer foreign or missing) is only refused, so it cannot get a button
// that sends it with this session's token.
bool Offered(const WebRequest &request);

// The page with the sent fields (the old token left out) and "Erneut senden".
WebResponse Render(const WebRequest &request, const Viewer &viewer);

}  // namespace ResendPage
