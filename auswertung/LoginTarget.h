#pragma once
// Where a login leads: back to the page the browser asked for before it was sent to the
// login. The target travels through the login form, so it is outside input: only a path
// of this service is followed, never another site (an open redirect would let a link
// to this service end on a look-alike login page).

#include "auswertung/http/WebTypes.h"

#include <QByteArray>

namespace LoginTarget {

// The page the request asked for ("/messungen?von=…"), encoded; empty for what is not worth
// returning to (a posted form, the login itself).
QByteArray Of(const WebRequest &request);

// The target when it is a local path of this service: starts with one "/", no "//", no
// backslash, only visible ASCII (a browser drops tabs and line breaks, so "/\t/x" would be
// "//x"), not the login or logout. Otherwise empty (the caller then goes to the start page).
QByteArray Accepted(const QByteArray &sent);

// "/anmelden", or "/anmelden?ziel=…" for an accepted target.
QByteArray LoginAddress(const QByteArray &target);

}  // namespace LoginTarget
