#include "auswertung/pages/RecentResult.h"

#include <iterator>

QString RecentResult::Get(const QString &key, qint64 nowMs, const std::function<QString()> &make)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto found = m_made.constFind(key);
        if (found != m_made.constEnd() && nowMs - found->atMs <= m_maxAgeMs)
            return found->value;
        if (!m_making)
            break;
        m_ready.wait(lock);
    }
    m_making = true;
    lock.unlock();
    QString value;
    try {
        value = make();
    } catch (...) {
        lock.lock();
        m_making = false;
        m_ready.notify_all();
        throw;
    }
    lock.lock();
    m_making = false;
    // What nobody may be given any more goes, so the keys of past days do not pile up.
    for (auto it = m_made.begin(); it != m_made.end();)
        it = nowMs - it->atMs > m_maxAgeMs ? m_made.erase(it) : std::next(it);
    m_made.insert(key, Made{value, nowMs});
    m_ready.notify_all();
    return value;
}
