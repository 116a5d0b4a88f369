/*
 * Decides whether an earlier pass lets a person in by testing the facts in a fixed order, where
 * the first test that fails names the reason; Key spells that reason for the API.
 */
#include "employees/EntryCheck.h"

EntryCheck EntryCheck::Of(const EntryFacts &facts, const ValidityRule &rule, const QDateTime &now)
{
    EntryCheck check;
    if (facts.Guest) {
        check.Why = Reason::Guest;
    } else if (!facts.EsdTest) {
        check.Why = Reason::NoEsdTest;
    } else if (!facts.LastPass.isValid()) {
        check.Why = Reason::NeverPassed;
    } else if (!rule.Valid(facts.LastPass, now)) {
        check.Why = Reason::Expired;
    } else if (facts.LastVerdict.isValid() && !facts.LastVerdictPassed && facts.LastVerdict >= facts.LastPass) {
        // Failed since: the shoes or the strap were bad a moment ago.
        check.Why = Reason::LastVerdictFailed;
    } else {
        check.Allowed = true;
        check.Why = Reason::Valid;
        // ValidUntil is set only here; every refusal leaves it invalid.
        check.ValidUntil = rule.ValidUntil(facts.LastPass);
    }
    return check;
}

QString EntryCheck::Key(Reason reason)
{
    switch (reason) {
        case Reason::Valid:
            return QStringLiteral("gueltig");
        case Reason::Guest:
            return QStringLiteral("gast");
        case Reason::NoEsdTest:
            return QStringLiteral("ohne_esd_test");
        case Reason::Expired:
            return QStringLiteral("abgelaufen");
        case Reason::LastVerdictFailed:
            return QStringLiteral("letztes_urteil_nicht_bestanden");
        case Reason::NeverPassed:
            // NeverPassed falls through to the return after the switch, which also answers any
            // value outside the enum.
            break;
    }
    return QStringLiteral("nie_bestanden");
}
