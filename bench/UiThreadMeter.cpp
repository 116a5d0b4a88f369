#include "bench/UiThreadMeter.h"

#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>
#include <time.h>

namespace {

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

UiThreadMeter::Result UiThreadMeter::Measure(const std::function<void()> &action, const std::function<bool()> &done, int timeoutMs,
                                             int settleMs, bool actionShowsWindow)
{
    Result result;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    m_probe = &probe;
    m_windowStartNs = 0;
    m_events = 0;

    const double cpuBefore = processCpuMs();
    const qint64 threadBefore = threadCpuNs();
    QElapsedTimer clock;
    clock.start();
    action();
    const qint64 actionNs = clock.nsecsElapsed();
    m_busyNs = actionNs;
    m_busyCpuNs = threadCpuNs() - threadBefore;
    if (actionShowsWindow) {
        m_windowStartNs = actionNs;
        m_longestNs = m_longestCpuNs = 0;
        m_longestWhat.clear();
    } else {
        m_longestNs = actionNs;
        m_longestCpuNs = m_busyCpuNs;
        m_longestWhat = QStringLiteral("the starting call");
    }
    m_active = true;

    QEventLoop loop;
    qint64 lastTickNs = 0;  // the action counts as the first gap
    qint64 longestGapNs = actionNs;
    // A load that happens within the action (the naive one) ends with it.
    qint64 doneAtNs = done() ? actionNs : -1;
    double cpuAtDone = doneAtNs >= 0 ? processCpuMs() : 0;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, now - lastTickNs);
        lastTickNs = now;
        if (doneAtNs < 0 && done()) {
            doneAtNs = clock.nsecsElapsed();
            cpuAtDone = processCpuMs();
        }
        if ((doneAtNs >= 0 && now - doneAtNs >= qint64(settleMs) * 1000000) || now > qint64(timeoutMs) * 1000000)
            loop.quit();
    });
    probe.start();
    loop.exec();
    probe.stop();
    m_active = false;
    m_probe = nullptr;

    result.Done = doneAtNs >= 0;
    result.ElapsedMs = (result.Done ? doneAtNs : clock.nsecsElapsed()) / 1e6;
    result.BusyMs = m_busyNs / 1e6;
    result.LongestEventMs = m_longestNs / 1e6;
    result.LongestEvent = m_longestWhat;
    result.LongestEventCpuMs = m_longestCpuNs / 1e6;
    result.BusyCpuMs = m_busyCpuNs / 1e6;
    result.WindowStartMs = m_windowStartNs / 1e6;
    result.LongestGapMs = longestGapNs / 1e6;
    result.CpuMs = (result.Done ? cpuAtDone : processCpuMs()) - cpuBefore;
    result.Events = m_events;
    return result;
}

void UiThreadMeter::Delivered(const QObject *receiver, const char *className, const QString &name, int eventType, qint64 ns, qint64 cpuNs)
{
    if (!m_active || receiver == m_probe)
        return;
    m_busyNs += ns;
    m_busyCpuNs += cpuNs;
    ++m_events;
    if (eventType == QEvent::Expose) {
        m_windowStartNs = std::max(m_windowStartNs, ns);
        return;
    }
    m_longestCpuNs = std::max(m_longestCpuNs, cpuNs);
    if (ns > m_longestNs) {
        m_longestNs = ns;
        m_longestWhat = QStringLiteral("%1 \"%2\", event %3").arg(QString::fromLatin1(className), name).arg(eventType);
    }
}

bool MeteredApplication::notify(QObject *receiver, QEvent *event)
{
    if (!Meter.Active() || m_depth > 0 || QThread::currentThread() != thread())
        return TApplication::notify(receiver, event);
    const char *className = receiver->metaObject()->className();
    const QString name = receiver->objectName();
    const int type = int(event->type());
    ++m_depth;
    const qint64 cpuBefore = threadCpuNs();
    QElapsedTimer clock;
    clock.start();
    bool handled = false;
    try {
        handled = TApplication::notify(receiver, event);
    } catch (...) {
        --m_depth;
        throw;
    }
    --m_depth;
    const qint64 ns = clock.nsecsElapsed();
    Meter.Delivered(receiver, className, name, type, ns, threadCpuNs() - cpuBefore);
    return handled;
}
