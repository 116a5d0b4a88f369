/*
 * A mutex-guarded deque of (time, highest id) samples. NeedsSample paces them, Note adds one and
 * drops those no longer needed, Settled returns the newest id at least the settle time old, and
 * Deliverable cuts a batch at the first gap above that id.
 */
#include "auswertung/api/VerdictWatermark.h"

namespace {

constexpr qint64 kSampleEveryMs = 1000;

}  // namespace

bool VerdictWatermark::NeedsSample(qint64 nowMs) const
{
    std::lock_guard lock(m_mutex);
    return m_samples.empty() || nowMs - m_samples.back().atMs >= kSampleEveryMs;
}

void VerdictWatermark::Note(qint64 newestId, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    m_samples.push_back(Sample{nowMs, newestId});
    // Of the samples older than the settle time only the newest one counts.
    while (m_samples.size() >= 2 && nowMs - m_samples.at(1).atMs >= m_settleMs)
        m_samples.pop_front();
}

qint64 VerdictWatermark::Settled(qint64 nowMs) const
{
    std::lock_guard lock(m_mutex);
    qint64 settled = -1;
    for (const Sample &sample : m_samples)
        if (nowMs - sample.atMs >= m_settleMs)
            settled = sample.newestId;
    return settled;
}

int VerdictWatermark::Deliverable(const QList<qint64> &ids, qint64 afterId, qint64 settled)
{
    int count = 0;
    qint64 previous = afterId;
    bool gap = false;
    for (const qint64 id : ids) {
        // Once set, gap stays set, so every later id must be at most settled. With afterId 99, ids
        // 100, 101, 103, 104 and settled 102, the result is 2; with settled 104 it is 4.
        gap = gap || id != previous + 1;
        if (gap && id > settled)
            break;
        previous = id;
        ++count;
    }
    return count;
}
