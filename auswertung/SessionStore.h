#pragma once
// Logged-in browsers. A session is a random token in a cookie; it ends after an idle
// time, after a fixed lifetime, or at logout. Kept in memory: a restart logs everyone out.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class SessionStore {
public:
    static constexpr qint64 IdleMs = 2LL * 60 * 60 * 1000;       // 2 h without a request
    static constexpr qint64 LifetimeMs = 12LL * 60 * 60 * 1000;  // one shift and more

    QByteArray Create(const QString &user, qint64 nowMs);
    // The user of a valid session (and marks it used), or nothing.
    std::optional<QString> Use(const QByteArray &token, qint64 nowMs);
    void Remove(const QByteArray &token);
    int Count() const { return int(m_sessions.size()); }

private:
    struct Session {
        QString user;
        qint64 created = 0;
        qint64 lastUsed = 0;
    };
    static bool expired(const Session &session, qint64 nowMs);
    QHash<QByteArray, Session> m_sessions;
};
