#pragma once
// Takes the finished checks of the tester to the database without letting the screen
// wait: each check is kept in the outbox on the screen's thread (a small file, on the disk
// when Record returns) and written by the database worker, exactly once. A write that
// fails is tried again every RetryMs, and at once when the server is known to answer.
// What the outbox holds when the station starts is written without anybody doing
// anything. A check the outbox cannot take is held in memory and written all the same.

#include "measurement/logic/VerificationOutbox.h"

#include <QObject>
#include <QString>

#include <vector>

class QTimer;
class TDatabaseWorker;

class TVerificationWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryMs = 10000;

    TVerificationWriter(TDatabaseWorker *worker, const QString &outboxFolder = TVerificationOutbox::DefaultFolder(),
                        QObject *parent = nullptr);

    struct Recorded {
        bool Kept = false;  // on the disk; false: held in memory only
        QString Error;
    };
    Recorded Record(const VerificationRun &run);
    // Has the worker write what waits, now (the server has just answered).
    void WriteNow();
    // Checks not yet in the database.
    int PendingCount() const;
    // Of them, those the disk did not take.
    int HeldCount() const { return int(m_held.size()); }
    const QString &OutboxFolder() const { return m_outbox.Folder(); }
    // Uses another outbox from now on (tests; nothing may be on its way).
    void SetOutboxFolder(const QString &folder);

signals:
    // A check was recorded or written: what waits may have changed.
    void changed();
    // This check is in the database.
    void written(const QString &kennung);
    // A write did not go through; the checks wait.
    void waiting(const QString &reason);

private:
    void post();
    void finished(const QStringList &written, const QString &error);

    TDatabaseWorker *m_worker;
    TVerificationOutbox m_outbox;
    std::vector<VerificationRun> m_held;  // the outbox could not take them
    bool m_inFlight = false;
    bool m_again = false;
    QTimer *m_retry;
};
