#pragma once
// Deadlines for slow clients. The HTTP library closes a connection that sends nothing for
// a while, but not one that trickles a byte now and then; this watch gives every request
// a deadline for its headers and one for its body, and cuts a connection that misses one
// (shutdown() of its socket: the library then sees the end and closes it the usual way).
//
// Connections are named by the library's handle; Closed must come before the library
// closes the socket, so a deadline never hits a descriptor that was already reused.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionWatch();
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch &) = delete;
    ConnectionWatch &operator=(const ConnectionWatch &) = delete;

    void Opened(const void *connection, int socket, Clock::duration timeLeft);
    // A new deadline from now; zero: none (the request is being answered).
    void SetDeadline(const void *connection, Clock::duration timeLeft);
    void Closed(const void *connection);

    // Connections cut so far for a missed deadline.
    long CutOff() const;

private:
    struct Entry {
        int socket = -1;
        Clock::time_point deadline;  // time_point::max(): none
    };
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<const void *, Entry> m_entries;
    long m_cutOff = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
