#include "db/DatabaseWorker.h"

#include "db/MyConnection.h"
#include "db/ServerSession.h"
#include "platform/Clock.h"
#include "platform/StationLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>

// A thread with its own connection, made on first use and closed when the thread ends.
class TDatabaseWorker::Thread : public QThread {
public:
    Thread(const ConnectionSettings &settings, quint64 generation) : m_settings(settings), m_generation(generation)
    {
        m_receiver.moveToThread(this);
    }

    // Which settings of the worker this thread connects with.
    quint64 Generation() const { return m_generation; }

    // Runs call on this thread, after the calls posted before it.
    void Post(std::function<void()> call) { QMetaObject::invokeMethod(&m_receiver, std::move(call), Qt::QueuedConnection); }

    // Only on this thread.
    TMyConnection &Connection()
    {
        if (!m_connection) {
            m_connection = std::make_unique<TMyConnection>();
            m_connection->UseSettings(m_settings);
            // Which session on the server this thread holds, for whoever must end it once
            // the thread is given up.
            m_connection->SetAfterConnect([this](TMyConnection &connection) {
                ServerSession session;
                try {
                    session = ServerSessions::Note(connection);
                } catch (const std::exception &) {
                    // Unknown: the server's idle time-out is left to end it.
                }
                const QMutexLocker locker(&m_sessionMutex);
                m_session = session;
            });
        }
        return *m_connection;
    }
    // Any thread: the session of the last connect.
    ServerSession Session() const
    {
        const QMutexLocker locker(&m_sessionMutex);
        return m_session;
    }

protected:
    void run() override
    {
        exec();
        m_connection.reset();
        m_receiver.moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    }

private:
    ConnectionSettings m_settings;
    quint64 m_generation;
    QObject m_receiver;
    std::unique_ptr<TMyConnection> m_connection;
    mutable QMutex m_sessionMutex;
    ServerSession m_session;
};

// Lets the worker threads hand results back to a worker that may be gone meanwhile;
// read and cleared on the screen's thread only.
struct DatabaseWorkerOwner {
    TDatabaseWorker *worker = nullptr;
};

namespace {
std::shared_ptr<DatabaseWorkerOwner> makeOwner(TDatabaseWorker *worker)
{
    auto owner = std::make_shared<DatabaseWorkerOwner>();
    owner->worker = worker;
    return owner;
}

// Threads given up or retired free themselves once they end, on the screen's thread. One
// that still hangs when the program ends, or ends after the event loop has stopped, is
// never freed: it is kept on this list for the rest of the process, on purpose.
void keepUntilItEnds(QThread *thread)
{
    static auto *const kept = new QList<QPointer<QThread>>;  // never destroyed, like the threads
    kept->removeAll(nullptr);
    *kept << thread;
}
}  // namespace

TDatabaseWorker::TDatabaseWorker(QObject *parent) : QObject(parent), m_owner(makeOwner(this))
{
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(250);
    connect(m_watchdog, &QTimer::timeout, this, &TDatabaseWorker::checkStall);
}

TDatabaseWorker::~TDatabaseWorker()
{
    m_owner->worker = nullptr;
    if (m_running)
        m_running->cancellation.Cancel();
    QList<QPointer<Thread>> threads = m_abandoned;
    threads << m_thread;
    for (const QPointer<Thread> &thread : threads) {
        if (!thread)
            continue;
        thread->quit();
        // A thread still hanging in a statement ends by itself later and then frees itself.
        if (thread->wait(1000))
            delete thread.data();
        else
            keepUntilItEnds(thread.data());
    }
}

void TDatabaseWorker::SetSettings(const ConnectionSettings &settings)
{
    m_settings = settings;
    ++m_settingsGeneration;  // the next job starts on a thread that connects with them
}

TDatabaseWorker::Thread *TDatabaseWorker::freshThread()
{
    auto *thread = new Thread(m_settings, m_settingsGeneration);
    thread->setObjectName(QStringLiteral("Datenbank"));
    thread->start();
    return thread;
}

int TDatabaseWorker::AbandonedThreads() const
{
    int alive = 0;
    for (const QPointer<Thread> &thread : m_abandoned)
        alive += thread && !thread->isFinished() ? 1 : 0;
    return alive;
}

TCancellation TDatabaseWorker::Post(QObject *context, Work work, std::function<void()> onAbandoned)
{
    return Post(
        context, [work = std::move(work)](TMyConnection &connection, const TCancellation &) { return work(connection); },
        std::move(onAbandoned));
}

TCancellation TDatabaseWorker::Post(QObject *context, CancellableWork work, std::function<void()> onAbandoned)
{
    const TCancellation cancellation;
    m_queue.push_back(Job{m_nextId++, context, std::move(work), std::move(onAbandoned), cancellation});
    startNext();
    return cancellation;
}

void TDatabaseWorker::startNext()
{
    if (m_running || m_queue.empty())
        return;
    if (m_thread && m_thread->Generation() != m_settingsGeneration) {
        // Idle, with a connection made from older settings: it ends, a fresh one takes over.
        m_thread->quit();
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        keepUntilItEnds(m_thread);
        m_thread = nullptr;
    }
    if (!m_thread)
        m_thread = freshThread();
    m_running = std::make_unique<Job>(std::move(m_queue.front()));
    m_queue.pop_front();
    m_runningSinceMs = Clock::MonotonicMs();
    m_watchdog->start();

    Thread *thread = m_thread;
    const quint64 id = m_running->id;
    CancellableWork work = m_running->work;
    const TCancellation job = m_running->cancellation;
    std::shared_ptr<DatabaseWorkerOwner> owner = m_owner;
    const QList<ServerSession> toEnd = m_sessionsToEnd;
    thread->Post([thread, id, work, job, owner, toEnd] {
        // The sessions of given-up threads end before this job touches anything: the rows
        // a hanging transaction holds are free, and its late COMMIT can no longer land.
        QList<EndedSession> ended;
        for (const ServerSession &session : toEnd) {
            if (job.IsCanceled())
                break;
            try {
                ended << EndedSession{session, ServerSessions::End(thread->Connection(), session)};
            } catch (const std::exception &) {
                break;  // the server does not answer now: the next job tries again
            }
        }
        std::function<void()> continuation;
        try {
            // Called off while it waited: it sends nothing to the server.
            if (!job.IsCanceled())
                continuation = work(thread->Connection(), job);
        } catch (...) {
            // A job reports its own failures; one that throws gives nothing back.
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, id, continuation, ended] {
                if (owner->worker) {
                    owner->worker->sessionsEnded(ended);
                    owner->worker->finished(id, continuation);
                }
            },
            Qt::QueuedConnection);
    });
}

void TDatabaseWorker::sessionsEnded(const QList<EndedSession> &ended)
{
    for (const EndedSession &e : ended) {
        m_sessionsToEnd.removeIf([&](const ServerSession &s) { return s.Id == e.session.Id && s.Server == e.session.Server; });
        if (e.how == ServerSessions::Ended::Killed) {
            ++m_sessionsKilled;
            StationLog::Write(QStringLiteral("Datenbank: die Sitzung %1 der aufgegebenen Verbindung auf %2 beendet.")
                                  .arg(e.session.Id)
                                  .arg(e.session.Server));
        }
    }
}

void TDatabaseWorker::finished(quint64 id, const std::function<void()> &continuation)
{
    if (!m_running || m_running->id != id)
        return;  // a job given up earlier has answered after all: too late
    const QPointer<QObject> context = m_running->context;
    const bool canceled = m_running->cancellation.IsCanceled();
    m_running.reset();
    m_watchdog->stop();
    if (m_stalled) {
        m_stalled = false;
        emit recovered();
    }
    if (context && continuation && !canceled) {
        try {
            continuation();
        } catch (...) {
            // The screens guard their own continuations; nothing may stop the queue.
        }
    }
    startNext();
}

void TDatabaseWorker::checkStall()
{
    if (!m_running) {
        m_watchdog->stop();
        return;
    }
    if (Clock::MonotonicMs() - m_runningSinceMs < StallMs)
        return;
    const bool firstReport = !m_stalled;
    m_stalled = true;
    if (AbandonedThreads() >= MostAbandonedThreads) {
        // Enough threads hang already: wait for this one rather than start more.
        if (firstReport)
            emit stalled();
        return;
    }
    Thread *hanging = m_thread;
    m_thread = nullptr;
    // Its session is ended by the next job, from a fresh connection, before that job runs.
    if (const ServerSession session = hanging->Session(); session.Known()) {
        m_sessionsToEnd << session;
        while (m_sessionsToEnd.size() > MostSessionsToEnd)
            m_sessionsToEnd.removeFirst();
    }
    hanging->quit();  // ends once its statement returns
    connect(hanging, &QThread::finished, hanging, &QObject::deleteLater);
    keepUntilItEnds(hanging);
    m_abandoned.removeAll(nullptr);
    m_abandoned << hanging;

    const std::unique_ptr<Job> givenUp = std::move(m_running);
    m_watchdog->stop();
    const bool calledOff = givenUp->cancellation.IsCanceled();  // by its owner, before
    // From here on the hanging job changes nothing that its successors see.
    givenUp->cancellation.Cancel();
    if (givenUp->context && givenUp->onAbandoned && !calledOff) {
        try {
            givenUp->onAbandoned();
        } catch (...) {
        }
    }
    emit stalled();
    startNext();
}

bool TDatabaseWorker::WaitForIdle(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (Pending() > 0) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
