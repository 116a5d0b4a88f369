#pragma once
// Which verdicts a follower of /api/v1/messungen may be handed without ever missing one.
// A verdict's number is given when its row is written, but the row shows only when its
// transaction commits, and transactions do not commit in the order of their numbers: a
// reader that saw 101 may see 100 a moment later (or never, when it was rolled back; in a
// Galera cluster every node numbers in steps of its own, so gaps are normal there).
//
// So a row goes out when no number below it is missing since the last row handed on, or
// when it is no newer than the highest number the database showed settle ago: a
// transaction lasts seconds at most (the stations' sessions end a stalled one), so by then
// every lower number has shown or never will. A few samples of the highest number are
// kept for that, one a second at most.

#include <QList>

#include <deque>
#include <mutex>

class VerdictWatermark {
public:
    explicit VerdictWatermark(qint64 settleMs) : m_settleMs(settleMs) {}

    // Whether a new sample of the highest number is due (the newest is a second old).
    bool NeedsSample(qint64 nowMs) const;
    void Note(qint64 newestId, qint64 nowMs);
    // The highest number below which nothing can show any more; -1 when the service has
    // not watched long enough to know.
    qint64 Settled(qint64 nowMs) const;
    qint64 SettleMs() const { return m_settleMs; }

    // How many of the rows (ascending numbers after afterId) may go out.
    static int Deliverable(const QList<qint64> &ids, qint64 afterId, qint64 settled);

private:
    struct Sample {
        qint64 atMs;
        qint64 newestId;
    };
    const qint64 m_settleMs;
    mutable std::mutex m_mutex;
    std::deque<Sample> m_samples;
};
