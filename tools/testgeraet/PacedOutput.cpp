#include "tools/testgeraet/PacedOutput.h"

#include "platform/AnsiCodePage.h"
#include "platform/Exceptions.h"

#include <algorithm>

PacedOutput::PacedOutput(Writer writer, LineEndNow lineEnd, QObject *parent)
    : QObject(parent), m_writer(std::move(writer)), m_lineEnd(std::move(lineEnd))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PacedOutput::Drain);
}

void PacedOutput::Write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    Enqueue({Step::Bytes, bytes});
    // The line is known complete when its end has been queued; the simulator queues a
    // whole line (all its pieces) before the next one.
    m_lineSoFar.append(bytes);
    const QByteArray end = m_lineEnd() == LineEnd::CRLF ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\r");
    if (m_lineSoFar.endsWith(end)) {
        Enqueue({Step::LineDone, m_lineSoFar});
        m_lineSoFar.clear();
    }
}

void PacedOutput::Pause(int milliseconds)
{
    if (milliseconds > 0)
        Enqueue({Step::Wait, {}, milliseconds});
}

qsizetype PacedOutput::PendingLines() const
{
    return std::count_if(m_steps.cbegin(), m_steps.cend(), [](const Step &step) { return step.kind == Step::LineDone; });
}

void PacedOutput::Cancel()
{
    m_steps.clear();
    m_lineSoFar.clear();
    m_timer.stop();
}

void PacedOutput::Enqueue(Step step)
{
    m_steps.enqueue(std::move(step));
    // Work off from the event loop, after the caller has queued the whole action;
    // while a pause runs, the timer is already set.
    if (!m_timer.isActive())
        m_timer.start(0);
}

void PacedOutput::Drain()
{
    while (!m_steps.isEmpty()) {
        const Step step = m_steps.dequeue();
        switch (step.kind) {
            case Step::Bytes:
                try {
                    m_writer(step.bytes);
                } catch (const Exception &e) {
                    // What follows would arrive torn from its beginning: drop it all.
                    Cancel();
                    emit WriteFailed(e.Message());
                    return;
                }
                break;
            case Step::LineDone:
                emit LineSent(step.bytes);
                break;
            case Step::Wait:
                m_timer.start(step.milliseconds);
                return;
        }
    }
    emit Idle();
}

QString PacedOutput::Readable(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case 0x02:
                text += QStringLiteral("<STX>");
                break;
            case 0x03:
                text += QStringLiteral("<ETX>");
                break;
            case 0x0D:
                text += QStringLiteral("<CR>");
                break;
            case 0x0A:
                text += QStringLiteral("<LF>");
                break;
            default:
                if (byte < 0x20 || byte == 0x7F)
                    text += QStringLiteral("<0x%1>").arg(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')));
                else
                    text += AnsiToChar(byte);
        }
    }
    return text;
}
