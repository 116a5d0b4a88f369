/*
 * Stores one import plan per session form token under a mutex, each tagged with a random id. Keep
 * replaces the session's earlier entry, Take hands the plan out once and removes it, and Find only
 * looks. Each of these first drops entries past KeepMs, then the oldest until the total bytes fit.
 */
#include "auswertung/stammdaten/ImportPreviews.h"

#include <QRandomGenerator>

namespace {

QByteArray randomId()
{
    // Four 32-bit words from the system generator give 16 bytes, returned as 32 hex characters.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

}  // namespace

// Callers hold m_mutex.
void ImportPreviews::expire(qint64 nowMs)
{
    qint64 total = 0;
    for (auto it = m_previews.begin(); it != m_previews.end();) {
        if (nowMs - it->made > KeepMs) {
            it = m_previews.erase(it);
        } else {
            total += it->bytes;
            ++it;
        }
    }
    // Only entries that survived the age check are counted; with 256 MiB allowed and kept plans of
    // 200 and 100 MiB, the older one goes.
    while (total > m_maxBytes && !m_previews.isEmpty()) {
        auto oldest = m_previews.begin();
        for (auto it = m_previews.begin(); it != m_previews.end(); ++it)
            if (it->made < oldest->made)
                oldest = it;
        total -= oldest->bytes;
        m_previews.erase(oldest);
    }
}

QByteArray ImportPreviews::Keep(const QByteArray &formToken, std::shared_ptr<const ImportPlan> plan, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    Preview preview{randomId(), std::move(plan), nowMs, 0};
    preview.bytes = preview.plan->Bytes();
    // QHash::insert overwrites, so the session's earlier preview is dropped here.
    m_previews.insert(formToken, preview);
    expire(nowMs);
    // expire may evict the new preview too, for example when its plan alone exceeds m_maxBytes;
    // the empty id then tells the caller nothing was kept.
    return m_previews.contains(formToken) ? preview.id : QByteArray();
}

std::shared_ptr<const ImportPlan> ImportPreviews::Take(const QByteArray &formToken, const QByteArray &previewId, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    expire(nowMs);
    const auto it = m_previews.constFind(formToken);
    // An empty preview id is refused outright.
    if (it == m_previews.constEnd() || previewId.isEmpty() || it->id != previewId)
        return nullptr;
    std::shared_ptr<const ImportPlan> plan = it->plan;
    // Removing it makes each preview confirmable once.
    m_previews.remove(formToken);
    return plan;
}

std::shared_ptr<const ImportPlan> ImportPreviews::Find(const QByteArray &formToken, const QByteArray &previewId, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    expire(nowMs);
    const auto it = m_previews.constFind(formToken);
    if (it == m_previews.constEnd() || previewId.isEmpty() || it->id != previewId)
        return nullptr;
    return it->plan;
}

void ImportPreviews::Expire(qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    if (!m_previews.isEmpty())
        expire(nowMs);
}

int ImportPreviews::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_previews.size());
}
