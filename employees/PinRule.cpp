/*
 * Checks a typed PIN's form and counts wrong PINs by person, making them wait once the count
 * reaches WrongBeforeWait. Every path through Check wipes the PIN.
 */
#include "employees/PinRule.h"

#include "platform/Clock.h"
#include "platform/PasswordHash.h"

namespace PinRule {

bool WellFormed(const QByteArray &pin)
{
    if (pin.size() < ShortestPin || pin.size() > LongestPin)
        return false;
    for (char c : pin) {
        // Compared byte by byte, so any byte outside '0' to '9', including non-ASCII bytes, fails.
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace PinRule

TPinAttempts::Outcome TPinAttempts::Check(int mitarbeiterId, const QByteArray &hash, QByteArray &pin)
{
    if (WaitLeftMs(mitarbeiterId) > 0) {
        PasswordHash::Wipe(pin);
        return Outcome::Waiting;
    }
    // A right PIN drops the person's entry, clearing both the count and an ended wait.
    if (PasswordHash::VerifyAndWipe(hash, pin)) {
        m_people.remove(mitarbeiterId);
        return Outcome::Right;
    }
    State &state = m_people[mitarbeiterId];
    // With WrongBeforeWait at 3, the first two wrong PINs give Wrong and the third sets the wait
    // and gives Waiting.
    if (++state.wrong < WrongBeforeWait)
        return Outcome::Wrong;
    // The count starts afresh after the wait: three more tries, then another minute.
    state.wrong = 0;
    state.waitUntilMs = Clock::MonotonicMs() + WaitMs;
    return Outcome::Waiting;
}

qint64 TPinAttempts::WaitLeftMs(int mitarbeiterId) const
{
    const auto found = m_people.constFind(mitarbeiterId);
    if (found == m_people.constEnd())
        return 0;
    return std::max<qint64>(0, found->waitUntilMs - Clock::MonotonicMs());
}

int TPinAttempts::WrongInARow(int mitarbeiterId) const
{
    return m_people.value(mitarbeiterId).wrong;
}
