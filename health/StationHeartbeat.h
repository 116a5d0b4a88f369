#pragma once
// The station's heartbeat: every few seconds a worker thread looks at the station (the
// tester's device, the journal of waiting and set-aside verdicts; what only the screens
// know is handed in), and the station's row in ESD_STATIONEN is written once a minute and
// at once whenever something changed, together with a line of history per change.
//
// The look (the disk, the tester's device) runs on a thread of the pool, the writes on the
// heartbeat's own database worker, so that neither the screens nor the verdicts ever wait
// for it, and a server that does not answer never keeps the station from looking; the
// screen's thread only copies a few values. A write that fails keeps the state and the lines of
// history with the moments they happened and is tried again (every RetryMs) until the
// server takes them; their order is kept. The station's clock is compared with the
// server's at every write; the times of the history are put on the server's clock.

#include "health/StationState.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class TDatabaseWorker;

// What the worker thread finds out by looking.
struct LocalLook {
    bool TesterConnected = false;
    int Waiting = 0;
    QDateTime OldestWaiting;
    int SetAside = 0;
    int ChecksWaiting = 0;  // checks of the tester kept on the disk for the database
    QDateTime OldestCheckWaiting;
};

class TStationHeartbeat : public QObject {
    Q_OBJECT
public:
    static constexpr int LookEveryMs = 5000;
    static constexpr int WriteEveryMs = 60000;
    static constexpr int RetryMs = 15000;
    // Lines of history kept while the server is away; the oldest go first beyond this.
    static constexpr int MostKeptLines = 500;

    // Runs on a thread of the pool; must not touch anything of the screens.
    using Look = std::function<LocalLook()>;

    explicit TStationHeartbeat(TDatabaseWorker *worker, QObject *parent = nullptr);
    ~TStationHeartbeat() override;

    // Begins: looks (and writes) at once, then every LookEveryMs.
    void Start(const QString &station, const QString &version, Look look);
    void Stop();
    bool Running() const;

    // What the screens know, from the screen's thread.
    void SetHeld(int held);
    // Checks of the tester held in memory (the disk did not take them).
    void SetChecksHeld(int held);
    void SetDoorProblem(const QString &problem);
    void NoteVerdict(const QDateTime &at);
    // Something may have changed: look again soon (at once, or after the look on its way).
    void LookNow();

    // The station's name: the setting, or the host name when the setting is empty.
    static QString StationName(const QString &setting);

    // The state last written, and the lines not yet written.
    const StationState &Written() const { return m_written; }
    int KeptLines() const { return int(m_kept.size()); }
    bool LastWriteFailed() const { return m_failing; }
    int ClockOffsetSeconds() const { return m_offsetSeconds; }

signals:
    // The row is in the database as Written() says.
    void written();
    // A write did not go through; state and history are kept for the next one.
    void writeFailed(const QString &reason);

private:
    struct Outcome;
    void post();
    void write(const LocalLook &local);
    void finished(const Outcome &outcome);
    void abandoned(const Outcome &looked);

    TDatabaseWorker *m_worker;
    QTimer *m_timer;
    Look m_look;
    StationState m_base;     // name, version, start; and what the screens handed in
    StationState m_written;  // as last written (Known false before the first write)
    StationState m_seen;     // as last seen: changes are told against it
    QList<StateChange> m_kept;
    bool m_failing = false;
    bool m_clockOff = false;
    int m_offsetSeconds = 0;
    qint64 m_lastWriteMs = 0;
    qint64 m_lastTryMs = 0;
    bool m_inFlight = false;
    bool m_again = false;
};
