#pragma once
// The one thread that talks to the database, so that the screens never wait for it.
//
// The screens post jobs; each job runs on the worker thread with the worker's own
// connection (Qt's MySQL connections belong to the thread that made them) and returns a
// continuation, which runs back on the screen's thread with the job's results. Jobs run
// one after the other, in the order posted.
//
// A server that stops answering (stopped, cut off by the network) leaves a statement
// hanging until the client's time-outs end it. The screens do not wait for that: when a
// job has not answered after StallMs, the worker reports it (stalled()), gives the hanging
// thread and its connection up and carries on with a fresh thread and connection. The
// given-up job's continuation never runs; its onAbandoned runs instead. A given-up thread
// ends by itself once its statement returns.
//
// A given-up thread's session may still hold rows locked on the server (a transaction
// whose COMMIT hangs in a frozen network): the next job first ends that session from its
// fresh connection (KILL CONNECTION, by the session noted at connect; see ServerSession),
// so neither this station's successor nor any other station waits for those locks. Where
// that is not possible (another node, the server away), the server's own idle time-out
// (WorkerSettingsOf) ends it within seconds.
//
// A given-up job may still be running on its old thread when its server answers after
// all. Every job carries a cancellation (platform/Cancellation.h), cancelled before the
// next job starts: a job with side effects beyond its statements (the journal, shared
// state) takes it and checks it before each of them. The worker checks it too, before the
// job starts and before its continuation runs, so the job's owner may call it off as well
// (Post hands the cancellation back): a cancelled job delivers nothing, and its onAbandoned
// does not run either.

#include "db/ConnectionSettings.h"
#include "db/ServerSession.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class TMyConnection;
class QTimer;
struct DatabaseWorkerOwner;

class TDatabaseWorker : public QObject {
    Q_OBJECT
public:
    // Runs on the worker thread; returns what is to run on the screen's thread.
    using Work = std::function<std::function<void()>(TMyConnection &connection)>;
    // The same, for a job that checks its cancellation before its side effects.
    using CancellableWork = std::function<std::function<void()>(TMyConnection &connection, const TCancellation &job)>;

    static constexpr int StallMs = 3000;
    // Threads given up and still hanging; beyond this the worker waits instead.
    static constexpr int MostAbandonedThreads = 4;
    // Sessions of given-up threads waiting to be ended; older ones are left to the server.
    static constexpr int MostSessionsToEnd = 8;

    explicit TDatabaseWorker(QObject *parent = nullptr);
    ~TDatabaseWorker() override;

    // Settings for the connections made from now on.
    void SetSettings(const ConnectionSettings &settings);
    const ConnectionSettings &Settings() const { return m_settings; }

    // Queues a job. Its continuation runs only while context lives and nobody cancelled
    // the job; onAbandoned runs (on this thread) when the job was given up because the
    // server did not answer. Returns the job's cancellation, for its owner to call it off.
    TCancellation Post(QObject *context, Work work, std::function<void()> onAbandoned = {});
    TCancellation Post(QObject *context, CancellableWork work, std::function<void()> onAbandoned = {});

    // Jobs waiting or running.
    int Pending() const { return int(m_queue.size()) + (m_running ? 1 : 0); }
    // True while the running job has gone unanswered for StallMs.
    bool Stalled() const { return m_stalled; }
    // Threads given up that have not ended yet.
    int AbandonedThreads() const;
    // Sessions of given-up threads this worker has ended on the server.
    int SessionsKilled() const { return m_sessionsKilled; }

    // Blocks until every job has answered (tests and the benchmarks; never the screens).
    bool WaitForIdle(int timeoutMs);

signals:
    // The running job has gone unanswered for StallMs; its thread is given up.
    void stalled();
    // A job answered after the worker had been stalled.
    void recovered();

private:
    class Thread;
    struct Job {
        quint64 id = 0;
        QPointer<QObject> context;
        CancellableWork work;
        std::function<void()> onAbandoned;
        TCancellation cancellation;
    };

    struct EndedSession {
        ServerSession session;
        ServerSessions::Ended how;
    };
    void startNext();
    void sessionsEnded(const QList<EndedSession> &ended);
    void finished(quint64 id, const std::function<void()> &continuation);
    void checkStall();
    Thread *freshThread();

    std::shared_ptr<DatabaseWorkerOwner> m_owner;
    ConnectionSettings m_settings;
    quint64 m_settingsGeneration = 0;
    std::deque<Job> m_queue;
    std::unique_ptr<Job> m_running;
    qint64 m_runningSinceMs = 0;
    quint64 m_nextId = 1;
    bool m_stalled = false;
    Thread *m_thread = nullptr;
    QList<QPointer<Thread>> m_abandoned;
    QList<ServerSession> m_sessionsToEnd;
    int m_sessionsKilled = 0;
    QTimer *m_watchdog = nullptr;
};
