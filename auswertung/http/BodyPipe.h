#pragma once
// A streamed body on its way from the thread that makes it to the HTTP thread that sends
// it. The writer waits while a fixed amount is buffered, so a slow receiver slows the
// producer down instead of filling the memory; the reader never waits: when nothing is
// buffered it asks to be woken when the next piece (or the end) is there.

#include "auswertung/http/WebTypes.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class BodyPipe : public BodySink {
public:
    explicit BodyPipe(qsizetype maxBufferedBytes = 1024 * 1024);

    // Writer side. Write waits while the buffer is full; false once the reader is gone.
    bool Write(const QByteArray &piece) override;
    // No more pieces; complete = false when the producer could not finish.
    void Close(bool complete);

    enum class ReadResult { Data, Empty, End, Broken };
    // Reader side: copies up to max bytes. On Empty, `sleep` has been called under the
    // pipe's lock, and `wake` (given once) is called when there is something to read again.
    ReadResult Read(char *buffer, size_t max, size_t &copied, const std::function<void()> &sleep);
    void SetWake(std::function<void()> wake);
    // The reader is gone (connection closed): the writer's next Write returns false.
    void Abandon();

    qsizetype Buffered() const;

private:
    void wakeReader();

    const qsizetype m_max;
    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<QByteArray> m_pieces;
    qsizetype m_offset = 0;  // into the first piece
    qsizetype m_buffered = 0;
    bool m_closed = false;
    bool m_complete = false;
    bool m_abandoned = false;
    bool m_readerAsleep = false;
    std::function<void()> m_wake;
};
