#pragma once
// The page for a request the service turns away before its work (too large, too many at
// once, a form that no longer belongs to the session): in the overview's frame with its
// menu when the browser is logged in, what happened, what to do about it, and a way back to
// the page the request came from.

#include "auswertung/http/WebTypes.h"
#include "auswertung/pages/PageLayout.h"

namespace RefusalPage {

struct Refusal {
    QString title;   // plain text
    QString text;    // what happened
    QString advice;  // what to do
    int status = 400;
};

// The page; the way back is the page of this service the request came from (Referer), or
// the start page.
WebResponse Render(const Refusal &refusal, const WebRequest &request, const Viewer &viewer);
// The path of the page of this service the request came from; "/" when unknown or foreign.
QString BackOf(const WebRequest &request);

}  // namespace RefusalPage
