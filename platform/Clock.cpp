#include "platform/Clock.h"

#include <QElapsedTimer>

namespace Clock {
namespace {
QDateTime g_fixed;
qint64 g_advancedMs = 0;

const QElapsedTimer &monotonic()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
}  // namespace

QDateTime Now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

void SetFixedForTesting(const QDateTime &moment)
{
    g_fixed = moment;
}

qint64 MonotonicMs()
{
    return monotonic().elapsed() + g_advancedMs;
}

void AdvanceForTesting(qint64 milliseconds)
{
    g_advancedMs += milliseconds;
}

// The monotonic clock keeps what tests advanced: it never goes back.
void ResetForTesting()
{
    g_fixed = QDateTime();
}

}  // namespace Clock
