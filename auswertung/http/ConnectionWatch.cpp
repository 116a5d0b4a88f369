/*
 * Keeps a deadline per connection handle in a map guarded by one mutex. A thread started by the
 * constructor scans the map every quarter second and shuts down the socket of each entry whose
 * deadline has passed. A cut entry gets the max deadline, so it is cut only once. The destructor
 * stops and joins the thread.
 */
#include "auswertung/http/ConnectionWatch.h"

#include <sys/socket.h>

// m_thread is the last member, so the thread starts only after the mutex, map and flags it uses
// exist.
ConnectionWatch::ConnectionWatch() : m_thread([this] { run(); }) {}

ConnectionWatch::~ConnectionWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Wakes the thread from its wait, so the join does not wait for a tick.
    m_changed.notify_all();
    m_thread.join();
}

void ConnectionWatch::Opened(const void *connection, int socket, Clock::duration timeLeft)
{
    std::lock_guard lock(m_mutex);
    m_entries[connection] = Entry{socket, Clock::now() + timeLeft};
}

void ConnectionWatch::SetDeadline(const void *connection, Clock::duration timeLeft)
{
    std::lock_guard lock(m_mutex);
    // A handle that was never opened or is already closed is ignored.
    const auto it = m_entries.find(connection);
    if (it != m_entries.end())
        it->second.deadline = timeLeft == Clock::duration::zero() ? Clock::time_point::max() : Clock::now() + timeLeft;
}

void ConnectionWatch::Closed(const void *connection)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(connection);
}

long ConnectionWatch::CutOff() const
{
    std::lock_guard lock(m_mutex);
    return m_cutOff;
}

void ConnectionWatch::run()
{
    // A quarter of a second late at most; deadlines are whole seconds.
    constexpr auto tick = std::chrono::milliseconds(250);
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const Clock::time_point now = Clock::now();
        for (auto &[connection, entry] : m_entries) {
            if (entry.deadline <= now) {
                // Under the lock: Closed() cannot run meanwhile, so the socket is still this connection's.
                ::shutdown(entry.socket, SHUT_RDWR);
                // Pushed to the max, so later scans skip the entry until SetDeadline gives a new
                // one.
                entry.deadline = Clock::time_point::max();
                ++m_cutOff;
            }
        }
        // wait_for releases the lock while waiting, so Opened, SetDeadline and Closed run between
        // scans.
        m_changed.wait_for(lock, tick);
    }
}
