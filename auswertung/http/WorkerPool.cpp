/*
 * Runs queued jobs on a fixed set of threads, each of which builds its own database connection
 * through configure before taking jobs. Post appends a job under m_mutex and wakes one thread; run
 * takes jobs from the front and counts them in m_busy while they execute. Stop marks the pool as
 * stopping and takes the waiting jobs out of the queue. It then calls each of those jobs with
 * nullptr on the caller's thread and joins the threads.
 */
#include "auswertung/http/WorkerPool.h"

#include "db/MyConnection.h"

#include <QDebug>

#include <exception>

WorkerPool::WorkerPool(QString name, int threads, int maxWaiting, std::function<void(TMyConnection &)> configure)
    : m_name(std::move(name)), m_maxWaiting(maxWaiting), m_configure(std::move(configure))
{
    // At least one thread is started, even when threads is 0 or less.
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    Stop();
}

bool WorkerPool::Post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || int(m_jobs.size()) >= m_maxWaiting)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void WorkerPool::Stop()
{
    std::deque<Job> left;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        left.swap(m_jobs);
    }
    m_wake.notify_all();
    for (Job &job : left)
        job(nullptr);
    for (std::thread &thread : m_threads)
        thread.join();
}

int WorkerPool::Waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_jobs.size());
}

int WorkerPool::Busy() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void WorkerPool::run()
{
    // Made and closed on this thread, as Qt SQL wants it.
    TMyConnection connection;
    m_configure(connection);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            // Empty here only when stopping, because Stop empties the queue and Post then refuses;
            // while the pool is not stopping, queued jobs are always taken first.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            ++m_busy;
        }
        try {
            job(&connection);
        } catch (const std::exception &e) {
            // Jobs answer their own failures; this is only the last guard of the thread.
            qWarning().noquote() << "Auswertung:" << m_name << "– Auftrag abgebrochen:" << e.what();
        }
        std::lock_guard lock(m_mutex);
        --m_busy;
    }
}
