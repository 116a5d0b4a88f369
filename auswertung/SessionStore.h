#pragma once
// Logged-in browsers. A session is a random token in a cookie; it ends after an idle
// time, after a fixed lifetime, or at logout. Kept in memory: a restart logs everyone out.
// Each session has a second random token of its own that every form which changes
// something sends back (CSRF): a page of another site knows neither.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

struct SessionInfo {
    QString user;
    QByteArray formToken;
};

class SessionStore {
public:
    static constexpr qint64 IdleMs = 2LL * 60 * 60 * 1000;       // 2 h without a request
    static constexpr qint64 LifetimeMs = 12LL * 60 * 60 * 1000;  // one shift and more

    QByteArray Create(const QString &user, qint64 nowMs);
    // The session's user and form token (and marks it used), or nothing.
    std::optional<SessionInfo> Use(const QByteArray &token, qint64 nowMs);
    void Remove(const QByteArray &token);
    // Ends every session of the user (name compared without regard to case); how many.
    int RemoveUser(const QString &user);
    int Count() const { return int(m_sessions.size()); }

private:
    struct Session {
        QString user;
        QByteArray formToken;
        qint64 created = 0;
        qint64 lastUsed = 0;
    };
    static bool expired(const Session &session, qint64 nowMs);
    QHash<QByteArray, Session> m_sessions;
};
