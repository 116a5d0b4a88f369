#pragma once
// Takes the verdicts of the measurement screen on their way to the database without
// letting the screen wait: each verdict goes into the journal on the screen's thread (a
// small write, on the disk when Record returns), and the database worker writes what the
// journal holds, in order and exactly once. A write that fails is tried again after a
// pause that grows (1, 2, 4, 8 s, then every 10 s), and at once when the server is known
// to answer. What the journal holds when the station starts is written without anybody
// having to do anything.
//
// A write run that the worker gives up (the server did not answer in time) is cancelled:
// it touches the journal no more and its result is never delivered, so it cannot take
// the place of the run after it, even if its server answers later.
//
// No verdict is ever only on the screen: one that the journal cannot take (the disk is
// full, the file locked or unwritable) is held in memory, put into the journal as soon as
// it takes lines again and written to the database meanwhile, exactly once like any other.
// Only when the database refuses it for good and it cannot be set aside either is it gone
// (notRecorded), and the person is told to measure again.
//
// Knows the passes that are not in the database yet (Passes()), so the grid can show
// them green at once.

#include "measurement/logic/KnownPasses.h"
#include "measurement/logic/MeasurementJournal.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <vector>

class QTimer;
class TDatabaseWorker;
struct WriteRun;
struct HeldRun;

class TVerdictWriter : public QObject {
    Q_OBJECT
public:
    TVerdictWriter(TDatabaseWorker *worker, const QString &journalPath, QObject *parent = nullptr);
    ~TVerdictWriter() override;

    static constexpr int FirstPauseMs = 1000;
    static constexpr int LongestPauseMs = 10000;

    struct Recorded {
        StampedVerdict Stamped;
        bool Journaled = false;  // false: the journal could not take it; held in memory
        QString Error;
    };
    // Journals the verdict (or holds it) and has the worker write it.
    Recorded Record(const MeasurementVerdict &verdict);
    // Has the worker write what waits, now (the server has just answered).
    void WriteNow();

    // Uses another journal from now on; only while no write is on its way.
    void SetJournalPathForTesting(const QString &path);

    // Verdicts waiting for the database: in the journal and held in memory.
    int PendingCount() const;
    // Verdicts the journal could not take, held by the running station.
    int HeldCount() const { return int(m_held.size()); }
    TMeasurementJournal::SetAsideCounts SetAsideCounts() const;
    // What the main screen's status line says about the verdicts (German; empty while all
    // is well): held in memory, refused for good, damaged journal lines set aside.
    QStringList StatusLines() const;
    const TKnownPasses &Passes() const { return m_passes; }
    const QString &JournalPath() const { return m_journal.Path(); }

signals:
    // A verdict of the tester was recorded (journaled or held), stamped with this moment.
    void verdictRecorded(const QDateTime &zeitstempel);
    // These verdicts are in the database now (their identities).
    void written(const QStringList &identities);
    // The database refused these for good; they wait for an administrator.
    void setAside(const QStringList &identities, const QString &reason);
    // A write did not go through; the verdicts wait in the journal (or in memory).
    void waiting(const QString &reason);
    // This verdict is gone: refused by the database and kept nowhere.
    void notRecorded(const QString &identity, const QString &reason);
    // What waits, is held or is set aside may have changed.
    void changed();

private:
    void openJournal(const QString &path);
    void post();
    void journalHeld();
    void finishedRun(const WriteRun &run, const HeldRun &held);
    void abandoned();
    void failed(const QString &reason);
    void reconcile();
    void scheduleFirstRun();

    TDatabaseWorker *m_worker;
    TMeasurementJournal m_journal;
    TKnownPasses m_passes;
    std::vector<StampedVerdict> m_held;  // the journal could not take them
    bool m_inFlight = false;
    bool m_again = false;
    int m_failuresInRow = 0;
    QTimer *m_retry;
};
