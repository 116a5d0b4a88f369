#pragma once
// Slows down password guessing without locking the real user out. Failed logins are
// counted in a window per (name, address) pair and per address; from a limit on, that
// pair or that address waits before its next attempt, longer with every further failure.
// A name is never locked as such: someone who types the right password from an address
// that has not failed always gets in. When one name fails from several addresses (a
// guess spread over many machines), the addresses that have failed wait a short per-name
// delay between their attempts, and the service logs the addresses.
//
// Attempts that must wait are refused without looking at the password and are not
// counted. Times are monotonic milliseconds, given by the caller.

#include <QHash>
#include <QList>
#include <QString>

class LoginThrottle {
public:
    struct Limits {
        qint64 windowMs = 15 * 60 * 1000;  // failures older than this are forgotten
        qint64 maxWaitMs = 15 * 60 * 1000;

        int failuresPerPair = 5;        // from this many failures the pair waits ...
        qint64 pairWaitMs = 30 * 1000;  // ... this long, doubled with every further one

        int failuresPerAddress = 20;
        qint64 addressWaitMs = 60 * 1000;

        int addressesPerName = 3;           // a name failing from this many addresses is under a spread guess
        qint64 nameDelayStepMs = 1000;      // per address beyond the limit ...
        qint64 maxNameDelayMs = 10 * 1000;  // ... up to this: seconds, never minutes
    };

    LoginThrottle() = default;
    explicit LoginThrottle(const Limits &limits) : m_limits(limits) {}

    // Milliseconds until the next attempt is allowed; 0 when it is allowed now.
    qint64 WaitMs(const QString &name, const QString &address, qint64 nowMs) const;
    // Records a failed attempt. Returns a line for the service's log when the name is
    // guessed from several addresses (once per newly seen address), otherwise empty.
    QString Failed(const QString &name, const QString &address, qint64 nowMs);
    // The pair logged in: its own failures are forgotten (the address's are not).
    void Succeeded(const QString &name, const QString &address);

    const Limits &CurrentLimits() const { return m_limits; }

private:
    struct Failures {
        QList<qint64> at;  // times of the failures in the window, oldest first
        void forget(qint64 nowMs, qint64 windowMs);
    };
    struct NameFailures {
        QHash<QString, qint64> addresses;  // address -> its latest failure for the name
        qint64 latest = 0;
    };

    qint64 growingWait(const QHash<QString, Failures> &table, const QString &key, int limit, qint64 firstWaitMs, qint64 nowMs) const;
    qint64 nameDelay(const QString &name, const QString &address, qint64 nowMs) const;
    int recentAddresses(const NameFailures &entry, qint64 nowMs) const;
    bool addressFailed(const QString &address, qint64 nowMs) const;
    void prune(qint64 nowMs);

    Limits m_limits;
    QHash<QString, Failures> m_pairs;
    QHash<QString, Failures> m_addresses;
    QHash<QString, NameFailures> m_names;
};
