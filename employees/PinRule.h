#pragma once
// The rule of the PIN a person types after their badge or tap: 4 to 8 digits, checked
// against the Argon2id hash in MITARBEITER.PIN_HASH. Three wrong PINs in a row make that
// person wait one minute before the next try; nobody else waits, and the wait ends by
// itself (no lock-out an administrator must lift). The count lives in the station's
// memory, by person, and uses the clock that never jumps.
//
// A PIN travels only as bytes that are wiped once hashed or compared.

#include <QByteArray>
#include <QHash>

namespace PinRule {

constexpr int ShortestPin = 4;
constexpr int LongestPin = 8;

// 4 to 8 ASCII digits, nothing else.
bool WellFormed(const QByteArray &pin);

}  // namespace PinRule

class TPinAttempts {
public:
    static constexpr int WrongBeforeWait = 3;
    static constexpr qint64 WaitMs = 60 * 1000;

    enum class Outcome { Right, Wrong, Waiting };

    // Compares the PIN with the person's hash and wipes it. While the person waits the PIN
    // is not even compared (Waiting). The third wrong PIN in a row answers Waiting.
    Outcome Check(int mitarbeiterId, const QByteArray &hash, QByteArray &pin);

    // How long this person must still wait; 0 when they may try.
    qint64 WaitLeftMs(int mitarbeiterId) const;
    // Wrong PINs in a row since the last right one or the last wait.
    int WrongInARow(int mitarbeiterId) const;

private:
    struct State {
        int wrong = 0;
        qint64 waitUntilMs = 0;  // Clock::MonotonicMs()
    };
    QHash<int, State> m_people;
};
