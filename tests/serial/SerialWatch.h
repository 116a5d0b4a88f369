#pragma once
// Listens to a TApdComPort the way the measurement screen does: reads every reported
// byte into the line and takes the line at the match of the current trigger.

#include "platform/ComPort.h"
#include "tester/TesterLine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

class SerialWatch {
public:
    explicit SerialWatch(TApdComPort &port) : m_port(port)
    {
        QObject::connect(&port, &TApdComPort::TriggerAvail, &port, [this](TApdComPort *cp, quint16 count) {
            ++availEvents;
            for (int i = 0; i < count; ++i)
                line.AddByte(cp->GetChar());
            bytesRead += count;
        });
        QObject::connect(&port, &TApdComPort::TriggerData, &port, [this](TApdComPort *, quint16 handle) {
            dataHandles.append(handle);
            if (handle != current)
                return;
            lines.append(line.Text());
            line.Clear();
            if (onLine)
                onLine(lines.last());
        });
    }

    TApdComPort &m_port;
    TTesterLine line;
    quint16 current = 0;
    QStringList lines;
    QVector<quint16> dataHandles;
    int availEvents = 0;
    qsizetype bytesRead = 0;
    std::function<void(const QString &)> onLine;
};

// Runs the event loop until the condition holds; false after the time-out.
inline bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Lets whatever is under way arrive (used before asserting that nothing more came).
inline void Settle(int milliseconds = 200)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
