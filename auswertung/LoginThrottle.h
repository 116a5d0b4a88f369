#pragma once
// Slows down password guessing: after too many failed logins for one user name, or from
// one address, further attempts are refused for a while without looking at the password.
// The lock doubles with every further lock-out (up to a maximum). Times are monotonic
// milliseconds, given by the caller.

#include <QHash>
#include <QString>

class LoginThrottle {
public:
    struct Limits {
        int failuresPerName = 5;
        int failuresPerAddress = 20;
        qint64 windowMs = 15 * 60 * 1000;  // failures older than this are forgotten
        qint64 lockMs = 60 * 1000;
        qint64 maxLockMs = 15 * 60 * 1000;
    };

    LoginThrottle() = default;
    explicit LoginThrottle(const Limits &limits) : m_limits(limits) {}

    // Milliseconds until the next attempt is allowed; 0 when it is allowed now.
    qint64 WaitMs(const QString &name, const QString &address, qint64 nowMs) const;
    void Failed(const QString &name, const QString &address, qint64 nowMs);
    void Succeeded(const QString &name);

private:
    struct Entry {
        QList<qint64> failures;
        qint64 lockedUntil = 0;
        int lockouts = 0;
    };
    void fail(QHash<QString, Entry> &entries, const QString &key, int limit, qint64 nowMs);
    static qint64 wait(const QHash<QString, Entry> &entries, const QString &key, qint64 nowMs);
    void prune(QHash<QString, Entry> &entries, qint64 nowMs);

    Limits m_limits;
    QHash<QString, Entry> m_names;
    QHash<QString, Entry> m_addresses;
};
