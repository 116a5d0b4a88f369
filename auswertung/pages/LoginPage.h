#pragma once
// The only page that needs no login.

#include "auswertung/http/WebTypes.h"

#include <QString>

namespace LoginPage {

// message: plain text shown above the form (a refused login); noUsers: the settings
// hold no user yet, so the page says how to add one.
WebResponse Render(const QString &message, const QString &name, bool noUsers, int status = 200);

}  // namespace LoginPage
