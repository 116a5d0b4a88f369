#include "auswertung/SessionStore.h"

#include "platform/PasswordHash.h"

bool SessionStore::expired(const Session &session, qint64 nowMs)
{
    return nowMs - session.lastUsed > IdleMs || nowMs - session.created > LifetimeMs;
}

QByteArray SessionStore::Create(const QString &user, qint64 nowMs)
{
    m_sessions.removeIf([&](const QHash<QByteArray, Session>::iterator &it) { return expired(*it, nowMs); });
    const QByteArray token = RandomToken::Hex(32);
    m_sessions.insert(token, Session{user, RandomToken::Hex(32), nowMs, nowMs});
    return token;
}

std::optional<SessionInfo> SessionStore::Use(const QByteArray &token, qint64 nowMs)
{
    const auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return std::nullopt;
    if (expired(*it, nowMs)) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->lastUsed = nowMs;
    return SessionInfo{it->user, it->formToken};
}

void SessionStore::Remove(const QByteArray &token)
{
    m_sessions.remove(token);
}

int SessionStore::RemoveUser(const QString &user)
{
    return int(m_sessions.removeIf(
        [&](const QHash<QByteArray, Session>::iterator &it) { return it->user.compare(user, Qt::CaseInsensitive) == 0; }));
}
