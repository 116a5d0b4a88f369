#include "auswertung/LoginThrottle.h"

#include <algorithm>

namespace {
// Guessed names must not grow the tables without end.
constexpr int kPruneAbove = 10000;
}  // namespace

qint64 LoginThrottle::wait(const QHash<QString, Entry> &entries, const QString &key, qint64 nowMs)
{
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        return 0;
    return std::max<qint64>(0, it->lockedUntil - nowMs);
}

qint64 LoginThrottle::WaitMs(const QString &name, const QString &address, qint64 nowMs) const
{
    return std::max(wait(m_names, name.toLower(), nowMs), wait(m_addresses, address, nowMs));
}

void LoginThrottle::fail(QHash<QString, Entry> &entries, const QString &key, int limit, qint64 nowMs)
{
    if (entries.size() > kPruneAbove)
        prune(entries, nowMs);
    Entry &entry = entries[key];
    entry.failures.removeIf([&](qint64 at) { return nowMs - at > m_limits.windowMs; });
    entry.failures.append(nowMs);
    if (entry.failures.size() >= limit) {
        const qint64 lock = std::min(m_limits.maxLockMs, m_limits.lockMs << std::min(entry.lockouts, 20));
        entry.lockedUntil = nowMs + lock;
        ++entry.lockouts;
        entry.failures.clear();
    }
}

void LoginThrottle::Failed(const QString &name, const QString &address, qint64 nowMs)
{
    fail(m_names, name.toLower(), m_limits.failuresPerName, nowMs);
    fail(m_addresses, address, m_limits.failuresPerAddress, nowMs);
}

void LoginThrottle::Succeeded(const QString &name)
{
    m_names.remove(name.toLower());
}

void LoginThrottle::prune(QHash<QString, Entry> &entries, qint64 nowMs)
{
    entries.removeIf([&](const QHash<QString, Entry>::iterator &it) {
        const bool recent = !it->failures.isEmpty() && nowMs - it->failures.last() <= m_limits.windowMs;
        return !recent && it->lockedUntil <= nowMs;
    });
}
