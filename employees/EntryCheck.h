#pragma once
// Whether a person may go in on an earlier pass, without standing on the plate again: the
// door that opens on a valid pass and the JSON API's answer to a turnstile both ask this,
// so the station's door and the factory's turnstiles never disagree. The pass must be
// valid by the person's department's ValidityRule, and the newest verdict must not be a
// failure; a guest (login "Gast…") and a person who takes no ESD test never go in this way.

#include "employees/ValidityRule.h"

#include <QDateTime>
#include <QString>

struct EntryFacts {
    bool Guest = false;
    bool EsdTest = true;
    QDateTime LastPass;     // invalid: never passed
    QDateTime LastVerdict;  // the newest verdict; invalid: none
    bool LastVerdictPassed = false;
};

struct EntryCheck {
    enum class Reason { Valid, Guest, NoEsdTest, NeverPassed, Expired, LastVerdictFailed };

    bool Allowed = false;
    Reason Why = Reason::NeverPassed;
    QDateTime ValidUntil;  // while allowed: when the pass stops counting

    static EntryCheck Of(const EntryFacts &facts, const ValidityRule &rule, const QDateTime &now);

    // The reason as the API names it ("gueltig", "abgelaufen", …).
    static QString Key(Reason reason);
};
