#pragma once
// How long a load keeps the screen's thread busy, measured from outside the station:
//
// - Busy: the time the thread spends delivering events while the load runs (every queued
//   continuation of the database worker, every repaint, every timer), summed, plus the
//   time of the call that starts the load. The application object times each event it
//   delivers on that thread at the outermost level (MeteredApplication::notify), so
//   nested deliveries are not counted twice.
// - Longest event: the longest of those single deliveries (or the starting call), apart
//   from the window's start: showing it (when that is the starting call) and its expose,
//   the first paint as a whole; those are given on their own.
// - Longest gap: a 1 ms timer ticks on the thread all the while; the longest time
//   between two ticks is the longest the screen could not have reacted to a touch,
//   whatever kept it: the station's work, or its other threads and other programs taking
//   the cores.
// - CPU: what the whole process used meanwhile, every thread (getrusage); and for the
//   events, the CPU time of the screen's thread itself, which leaves out the time it
//   waited for a core while other threads or programs had them.
// The meter's own timer is left out of the busy time.

#include "platform/widgets/Application.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QTimer;

class UiThreadMeter {
public:
    struct Result {
        bool Done = false;     // false: the condition did not come true in time
        double ElapsedMs = 0;  // from the start of the action until the condition held
        double BusyMs = 0;
        double LongestEventMs = 0;
        QString LongestEvent;          // what it was: the receiver's class, name and event type
        double LongestEventCpuMs = 0;  // the most CPU time of the screen's thread in one event
        double BusyCpuMs = 0;          // CPU time of the screen's thread in all of them
        double WindowStartMs = 0;      // showing the window or its first paint, whichever was longer
        double LongestGapMs = 0;
        double CpuMs = 0;
        int Events = 0;
    };

    // Runs action on the screen's thread, then the event loop until done() holds, and
    // keeps the loop running for settleMs more so that the repaints it caused are
    // counted too. actionShowsWindow: the action is the window's start.
    Result Measure(const std::function<void()> &action, const std::function<bool()> &done, int timeoutMs, int settleMs = 5,
                   bool actionShowsWindow = false);

    // For MeteredApplication. receiver may be gone by now (a deferred delete): what was
    // read of it before.
    void Delivered(const QObject *receiver, const char *className, const QString &name, int eventType, qint64 ns, qint64 cpuNs);
    bool Active() const { return m_active; }

private:
    bool m_active = false;
    QTimer *m_probe = nullptr;
    qint64 m_busyNs = 0;
    qint64 m_longestNs = 0;
    QString m_longestWhat;
    qint64 m_windowStartNs = 0;
    qint64 m_busyCpuNs = 0;
    qint64 m_longestCpuNs = 0;
    int m_events = 0;
};

// The station's application object, timing every event it delivers on its own thread.
class MeteredApplication : public TApplication {
public:
    MeteredApplication(int &argc, char **argv) : TApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;

    UiThreadMeter Meter;

private:
    int m_depth = 0;
};
