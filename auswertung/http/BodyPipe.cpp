/*
 * Passes a streamed body from the producing thread to the HTTP reader through a deque of byte
 * arrays guarded by one mutex. Write blocks on a condition variable until the buffered count is
 * below the cap. Read drains pieces and notifies that variable. Close and Abandon end the exchange
 * from either side. The reader never blocks: on an empty buffer it runs its sleep callback and
 * marks itself asleep, so the next Write or Close calls the wake callback once.
 */
#include "auswertung/http/BodyPipe.h"

#include <cstring>

BodyPipe::BodyPipe(qsizetype maxBufferedBytes) : m_max(maxBufferedBytes) {}

// Runs only with the mutex held. The flag is cleared first, so each sleep gets one wake even when
// several pieces arrive before the reader runs again.
void BodyPipe::wakeReader()
{
    if (m_readerAsleep && m_wake) {
        m_readerAsleep = false;
        m_wake();
    }
}

bool BodyPipe::Write(const QByteArray &piece)
{
    std::unique_lock lock(m_mutex);
    // The test is on what is already buffered, not on the new piece, so one piece can push the
    // total past m_max. With a 1 MiB cap and 900 KiB buffered, a 500 KiB piece is taken, giving
    // 1.4 MiB.
    m_room.wait(lock, [&] { return m_abandoned || m_buffered < m_max; });
    if (m_abandoned)
        return false;
    // An empty piece is neither queued nor a reason to wake the reader.
    if (piece.isEmpty())
        return true;
    m_pieces.push_back(piece);
    m_buffered += piece.size();
    wakeReader();
    return true;
}

void BodyPipe::Close(bool complete)
{
    std::lock_guard lock(m_mutex);
    // A second Close keeps the outcome of the first.
    if (m_closed)
        return;
    m_closed = true;
    m_complete = complete;
    wakeReader();
}

BodyPipe::ReadResult BodyPipe::Read(char *buffer, size_t max, size_t &copied, const std::function<void()> &sleep)
{
    std::lock_guard lock(m_mutex);
    copied = 0;
    while (copied < max && !m_pieces.empty()) {
        const QByteArray &front = m_pieces.front();
        // Copying resumes at m_offset, so a piece larger than max goes out over several Reads. A
        // 100 KiB piece with max 64 KiB gives 64 KiB, then 36 KiB.
        const size_t n = std::min(max - copied, size_t(front.size() - m_offset));
        std::memcpy(buffer + copied, front.constData() + m_offset, n);
        copied += n;
        m_offset += qsizetype(n);
        m_buffered -= qsizetype(n);
        if (m_offset == front.size()) {
            m_pieces.pop_front();
            m_offset = 0;
        }
    }
    if (copied > 0) {
        // Room was freed, so a writer waiting in Write can go on.
        m_room.notify_all();
        return ReadResult::Data;
    }
    // End or Broken is reported only after every buffered piece was read, so bytes written before
    // Close still reach the reader.
    if (m_closed)
        return m_complete ? ReadResult::End : ReadResult::Broken;
    // The flag is set and sleep runs under the same lock, so a Write cannot slip in between and
    // miss the wake.
    m_readerAsleep = true;
    sleep();
    return ReadResult::Empty;
}

void BodyPipe::SetWake(std::function<void()> wake)
{
    std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

void BodyPipe::Abandon()
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    // Without the callback, a later Close cannot resume a connection that is gone.
    m_wake = nullptr;
    m_readerAsleep = false;
    m_pieces.clear();
    m_buffered = 0;
    m_room.notify_all();
}

qsizetype BodyPipe::Buffered() const
{
    std::lock_guard lock(m_mutex);
    return m_buffered;
}
