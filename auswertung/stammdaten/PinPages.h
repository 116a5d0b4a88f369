#pragma once
// The PIN on the form of a person (Verwalter): whether one is set, and a button that
// gives a new one. The service makes the PIN (6 random digits), stores only its hash and
// shows it once, on the answer to that button: it is never stored, logged or shown again.

#include "auswertung/http/WebTypes.h"

#include <QString>

struct StammdatenContext;
struct PersonValues;

namespace PinPages {

constexpr int Digits = 6;

// The section of the person's form (empty for a guest).
QString Section(const StammdatenContext &context, const PersonValues &person);
// POST /stammdaten/pin: id=N. The page with the new PIN (not kept by the browser), or the
// form with the reason.
WebResponse Give(const StammdatenContext &context);

}  // namespace PinPages
