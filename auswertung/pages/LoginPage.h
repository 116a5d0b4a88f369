#pragma once
// The only page that needs no login.

#include "auswertung/http/WebTypes.h"

#include <QString>

namespace LoginPage {

// The login form's token, sent back as this field beside the cookie of the same value.
constexpr auto TokenField = "anmeldung";

// The name of the form field that carries the page to return to after the login.
constexpr auto TargetField = "ziel";

struct Form {
    QString message;  // plain text shown above the form (a refused login)
    QString name;
    bool noUsers = false;  // the settings hold no user yet, so the page says how to add one
    QByteArray token;      // the form's login token
    QByteArray target;     // the checked local page to return to; empty: the start page
};

WebResponse Render(const Form &form, int status = 200);

}  // namespace LoginPage
