/*
 * Keeps at most one uploaded photo archive per session form token, in a hash guarded by one mutex
 * that every public call locks. Keep and Find first run expire, which drops archives older than
 * KeepMs and then the oldest ones until the bodies fit in m_maxBytes. Entries are shared pointers,
 * so an archive handed out by Find stays readable after the store drops it.
 */
#include "auswertung/stammdaten/ImportArchives.h"

#include "auswertung/http/SpooledBody.h"

#include <QRandomGenerator>

namespace {

// Yields 16 random bytes from the system generator as 32 hex digits. Find matches it along with
// the form token.
QByteArray randomId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

}  // namespace

// The caller must hold m_mutex. Example: with a limit of 8 GiB and kept bodies of 5 and 4 GiB (9
// GiB in total), the older one is dropped and 4 GiB remain.
void ImportArchives::expire(qint64 nowMs)
{
    qint64 total = 0;
    for (auto it = m_archives.begin(); it != m_archives.end();) {
        // The age check is strict, so an archive exactly KeepMs old is still kept.
        if (nowMs - (*it)->made > KeepMs) {
            it = m_archives.erase(it);
        } else {
            total += (*it)->body ? (*it)->body->Size() : 0;
            ++it;
        }
    }
    // Each eviction scans the whole hash for the smallest made value; a body that is null counts
    // as 0 bytes.
    while (total > m_maxBytes && !m_archives.isEmpty()) {
        auto oldest = m_archives.begin();
        for (auto it = m_archives.begin(); it != m_archives.end(); ++it)
            if ((*it)->made < (*oldest)->made)
                oldest = it;
        total -= (*oldest)->body ? (*oldest)->body->Size() : 0;
        m_archives.erase(oldest);
    }
}

QByteArray ImportArchives::Keep(const QByteArray &formToken, UploadedArchive archive, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    archive.id = randomId();
    archive.made = nowMs;
    const QByteArray id = archive.id;
    // insert replaces any earlier archive of the same form token, so a new upload discards the
    // session's previous one.
    m_archives.insert(formToken, std::make_shared<const UploadedArchive>(std::move(archive)));
    expire(nowMs);
    // The token is missing only if expire evicted the archive just inserted, for example when it
    // alone exceeds the limit.
    return m_archives.contains(formToken) ? id : QByteArray();
}

std::shared_ptr<const UploadedArchive> ImportArchives::Find(const QByteArray &formToken, const QByteArray &id, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    expire(nowMs);
    const auto it = m_archives.constFind(formToken);
    // An empty id never matches, and neither does another session's id, even with the right token.
    if (it == m_archives.constEnd() || id.isEmpty() || (*it)->id != id)
        return nullptr;
    return *it;
}

void ImportArchives::Drop(const QByteArray &formToken)
{
    std::lock_guard lock(m_mutex);
    m_archives.remove(formToken);
}

int ImportArchives::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_archives.size());
}
