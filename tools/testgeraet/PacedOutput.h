#pragma once
// Lets a window drive the simulator without sleeping: the simulator's writes and pauses
// go into a queue that the event loop works off, pauses as timer waits. A whole
// measurement is queued at once and trickles out line by line while the window stays
// usable; later clicks queue up behind it, in order.

#include "tools/testgeraet/LineEncoding.h"
#include "tools/testgeraet/TesterSimulator.h"

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QTimer>

#include <functional>

class PacedOutput : public QObject, public TesterOutput {
    Q_OBJECT
public:
    using Writer = std::function<void(const QByteArray &)>;
    using LineEndNow = std::function<LineEnd()>;

    // writer puts bytes on the line (may throw Exception); lineEnd tells how the lines
    // queued right now end, so the queue can report each line once it has gone out.
    PacedOutput(Writer writer, LineEndNow lineEnd, QObject *parent = nullptr);

    void Write(const QByteArray &bytes) override;
    void Pause(int milliseconds) override;

    // Steps (writes, pauses) that have not gone out yet.
    qsizetype Pending() const { return m_steps.size(); }
    // Whole lines among them.
    qsizetype PendingLines() const;
    // Drops everything that has not gone out yet.
    void Cancel();

    // The bytes as a person reads them: control bytes as <STX>, <ETX>, <CR>, <LF>,
    // <0xNN>, the rest in Windows-1252.
    static QString Readable(const QByteArray &bytes);

signals:
    // A whole line (its bytes with frame and line end) has gone out.
    void LineSent(const QByteArray &bytes);
    // Writing failed: the message says why; the rest of the queue was dropped.
    void WriteFailed(const QString &message);
    // The queue is empty again.
    void Idle();

private:
    struct Step {
        enum Kind { Bytes, Wait, LineDone } kind;
        QByteArray bytes;
        int milliseconds = 0;
    };
    void Enqueue(Step step);
    void Drain();

    Writer m_writer;
    LineEndNow m_lineEnd;
    QQueue<Step> m_steps;
    QByteArray m_lineSoFar;  // bytes queued since the last line end
    // Single shot: 0 ms to start working off, the pause's length while waiting.
    QTimer m_timer;
};
