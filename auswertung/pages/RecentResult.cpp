#include "auswertung/pages/RecentResult.h"

QString RecentResult::Get(const QString &key, qint64 nowMs, const std::function<QString()> &make)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_valid && m_key == key && nowMs - m_madeAtMs <= m_maxAgeMs)
            return m_value;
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
    m_key = key;
    m_value = value;
    m_madeAtMs = nowMs;
    m_valid = true;
    m_ready.notify_all();
    return value;
}
