#pragma once
// The only page that needs no login.

#include "auswertung/http/WebTypes.h"

#include <QString>

namespace LoginPage {

// The login form's token, sent back as this field beside the cookie of the same value.
constexpr auto TokenField = "anmeldung";

// message: plain text shown above the form (a refused login); noUsers: the settings
// hold no user yet, so the page says how to add one; token: the form's login token.
WebResponse Render(const QString &message, const QString &name, bool noUsers, const QByteArray &token, int status = 200);

}  // namespace LoginPage
