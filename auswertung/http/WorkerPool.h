#pragma once
// Threads that run the service's database work, each with its own connection (a Qt SQL
// connection belongs to the thread that opened it). Jobs wait in a queue of bounded
// length; when it is full, Post refuses at once, so the caller can answer "busy" instead
// of piling up work. The HTTP thread never runs a statement itself.
//
// The connection is made by `configure` on the worker's own thread; the service gives
// read-only connections, and a pool for writing would be a second pool with its own.

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TMyConnection;

class WorkerPool {
public:
    // A job gets the worker's connection, or nullptr when the pool stops before the job
    // ran: it must then answer without the database, at once.
    using Job = std::function<void(TMyConnection *)>;

    WorkerPool(QString name, int threads, int maxWaiting, std::function<void(TMyConnection &)> configure);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // False when maxWaiting jobs wait already or the pool is stopping.
    bool Post(Job job);
    // Jobs that wait get nullptr; running ones finish; the threads end.
    void Stop();

    const QString &Name() const { return m_name; }
    int Threads() const { return int(m_threads.size()); }
    int Waiting() const;
    int Busy() const;

private:
    void run();

    const QString m_name;
    const int m_maxWaiting;
    const std::function<void(TMyConnection &)> m_configure;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    int m_busy = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
