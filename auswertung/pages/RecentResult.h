#pragma once
// One result shared by everyone who asks within a short time: the first asker makes it,
// whoever asks meanwhile waits for that one instead of making it again, and for a moment
// afterwards everyone gets it as it is. Fifty wall displays showing Heute then cost one
// set of statements per moment, not fifty. Each key (a day, a department's view of it)
// keeps its own result.

#include <QHash>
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
    struct Made {
        QString value;
        qint64 atMs = 0;
    };
    QHash<QString, Made> m_made;
    bool m_making = false;
};
