#pragma once
// Takes the verdicts of the measurement screen on their way to the database without
// letting the screen wait: each verdict goes into the journal on the screen's thread (a
// small write, on the disk when Record returns), and the database worker writes what the
// journal holds, in order and exactly once. A write that fails is tried again after a
// pause that grows (1, 2, 4 ... 30 s), and at once when the server is known to answer.
//
// Knows the passes that are not in the database yet (Passes()), so the grid can show
// them green at once.

#include "measurement/logic/KnownPasses.h"
#include "measurement/logic/MeasurementJournal.h"

#include <QObject>
#include <QStringList>

class QTimer;
class TDatabaseWorker;
struct WriteRun;

class TVerdictWriter : public QObject {
    Q_OBJECT
public:
    TVerdictWriter(TDatabaseWorker *worker, const QString &journalPath, QObject *parent = nullptr);

    struct Recorded {
        StampedVerdict Stamped;
        bool Journaled = false;  // false: the journal could not take it; written directly
        QString Error;
    };
    // Journals the verdict and has the worker write it.
    Recorded Record(const MeasurementVerdict &verdict);
    // Has the worker write what waits, now (the server has just answered).
    void WriteNow();

    // Uses another journal from now on (tests; nothing may be on its way).
    void SetJournalPath(const QString &path);

    int PendingCount() const;
    int SetAsideCount() const;
    // What the main screen's status line tells of the verdicts (empty when all is well).
    QStringList StatusLines() const;
    const TKnownPasses &Passes() const { return m_passes; }
    const QString &JournalPath() const { return m_journal.Path(); }

signals:
    // These verdicts are in the database now.
    void written(const QStringList &identities);
    // The database refused these for good; they wait for an administrator.
    void setAside(const QStringList &identities, const QString &reason);
    // A write did not go through; the verdicts wait in the journal.
    void waiting(const QString &reason);
    // Neither the journal nor the database took this verdict.
    void notRecorded(const QString &identity, const QString &reason);
    // What waits or is set aside may have changed.
    void changed();

private:
    void post();
    void finishedRun(const WriteRun &run);
    void failed(const QString &reason);
    void reconcile();

    TDatabaseWorker *m_worker;
    TMeasurementJournal m_journal;
    TKnownPasses m_passes;
    QStringList m_fresh;  // recorded, not yet handed to the worker
    bool m_inFlight = false;
    bool m_again = false;
    int m_failuresInRow = 0;
    QTimer *m_retry;
};
