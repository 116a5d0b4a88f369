#pragma once
// One result shared by everyone who asks within a short time: the first asker makes it,
// whoever asks meanwhile waits for that one instead of making it again, and for a moment
// afterwards everyone gets it as it is. Fifty wall displays showing Heute then cost one
// set of statements per moment, not fifty.

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

class RecentResult {
public:
    explicit RecentResult(qint64 maxAgeMs) : m_maxAgeMs(maxAgeMs) {}

    // The result for key, at most maxAgeMs old at nowMs (monotonic); make() runs when there
    // is none. A failure of make() reaches only its own caller; the next one tries again.
    QString Get(const QString &key, qint64 nowMs, const std::function<QString()> &make);

private:
    const qint64 m_maxAgeMs;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    QString m_key;
    QString m_value;
    qint64 m_madeAtMs = 0;
    bool m_valid = false;
    bool m_making = false;
};
