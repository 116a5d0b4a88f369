/*
 * Drives the heartbeat in rounds: a timer tick or a change handed in from the screens posts a look
 * to the thread pool. write merges that look with what the screens handed in and, when a write is
 * due or something differs, posts the row and its history lines to the database worker. Only one
 * round is in flight at a time; a request arriving meanwhile sets m_again and is served when
 * finished runs. finished and abandoned fold the outcome back into m_seen, m_kept and the failure
 * state, which the next round starts from. Whether the database is reachable is never checked on
 * its own: it follows from whether a write gets through.
 */
#include "health/StationHeartbeat.h"

#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "health/StationRow.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/StationLog.h"

#include <QFutureWatcher>
#include <QSysInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

// What one look brought back to the screen's thread.
struct TStationHeartbeat::Outcome {
    StationState Seen;
    QList<StateChange> Kept;
    // Tried stays false when write decides not to post, and finished then takes only Seen and
    // Kept.
    bool Tried = false;
    bool Ok = false;
    // Written is set only on success. Kept is emptied on success; on failure it holds the lines
    // still to be written.
    StationState Written;
    int OffsetSeconds = 0;
    bool ClockOff = false;
    QString Error;
};

namespace {

QString describe(const std::exception &e)
{
    // The project's own exceptions get their own description; anything else falls back to what(),
    // read in the local 8-bit encoding.
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return DescribeException(*own);
    return QString::fromLocal8Bit(e.what());
}

void keepAtMost(QList<StateChange> &lines, int most)
{
    // Erases from the front, so the oldest lines go first: 503 lines with most 500 lose the first
    // 3.
    if (lines.size() > most)
        lines.erase(lines.begin(), lines.begin() + (lines.size() - most));
}

StateChange databaseLine(bool reachable, const QDateTime &at)
{
    return StateChange{at, QStringLiteral("Datenbank"), reachable,
                       reachable ? QStringLiteral("Datenbank wieder erreichbar") : QStringLiteral("Datenbank nicht erreichbar")};
}

}  // namespace

TStationHeartbeat::TStationHeartbeat(TDatabaseWorker *worker, QObject *parent)
    : QObject(parent), m_worker(worker), m_timer(new QTimer(this))
{
    m_timer->setInterval(LookEveryMs);
    // The timer calls post, not LookNow, so a tick that finds a look in flight is dropped rather
    // than remembered.
    connect(m_timer, &QTimer::timeout, this, &TStationHeartbeat::post);
}

TStationHeartbeat::~TStationHeartbeat() = default;

QString TStationHeartbeat::StationName(const QString &setting)
{
    const QString name = setting.trimmed();
    // Surrounding blanks do not count as a setting; either name is cut to 64 characters.
    return (name.isEmpty() ? QSysInfo::machineHostName() : name).left(64);
}

void TStationHeartbeat::Start(const QString &station, const QString &version, Look look)
{
    m_base.Station = station;
    m_base.Version = version;
    // The start moment is taken only once, so a Start after Stop keeps the first start time.
    if (!m_base.GestartetAm.isValid())
        m_base.GestartetAm = Clock::Now();
    m_look = std::move(look);
    m_timer->start();
    // Looks at once instead of waiting LookEveryMs for the first tick.
    LookNow();
}

void TStationHeartbeat::Stop()
{
    m_timer->stop();
}

bool TStationHeartbeat::Running() const
{
    return m_timer->isActive();
}

void TStationHeartbeat::SetHeld(int held)
{
    // Only a real change starts a look; handing in the same count again does nothing.
    if (m_base.Waiting != held) {
        m_base.Waiting = held;
        LookNow();
    }
}

void TStationHeartbeat::SetChecksHeld(int held)
{
    if (m_base.ChecksWaiting != held) {
        m_base.ChecksWaiting = held;
        LookNow();
    }
}

void TStationHeartbeat::SetDoorProblem(const QString &problem)
{
    if (m_base.DoorProblem != problem) {
        m_base.DoorProblem = problem;
        LookNow();
    }
}

void TStationHeartbeat::NoteVerdict(const QDateTime &at)
{
    m_base.LastVerdictAt = at;
    LookNow();
}

void TStationHeartbeat::LookNow()
{
    // Before Start there is no look to run, so values handed in only wait in m_base.
    if (!m_look)
        return;
    if (m_inFlight) {
        // Remembered rather than queued: however many calls arrive during a round, finished runs
        // just one more.
        m_again = true;
        return;
    }
    post();
}

void TStationHeartbeat::post()
{
    if (!m_look || m_inFlight)
        return;
    m_inFlight = true;
    // Cleared here because this round already sees every value handed in so far.
    m_again = false;
    // The look runs on a thread of its own, never behind a statement to the server: while
    // the server is away the worker gives its jobs up before they run, and what the look
    // saw meanwhile (verdicts waiting, a tester pulled) must still reach the history.
    auto *watcher = new QFutureWatcher<LocalLook>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        write(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(m_look));
}

void TStationHeartbeat::write(const LocalLook &local)
{
    const qint64 nowMs = Clock::MonotonicMs();
    const QDateTime now = Clock::Now();
    // Until the first write succeeds, every round is due; after that, a round is due once per
    // WriteEveryMs on the monotonic clock.
    const bool due = m_written.Known ? nowMs - m_lastWriteMs >= WriteEveryMs : true;
    // While failing, the server is tried only every RetryMs: after a try at 0 s, the looks at 5 s
    // and 10 s skip it and the one at 15 s tries.
    const bool mayTry = !m_failing || nowMs - m_lastTryMs >= RetryMs;

    StationState current = m_base;
    current.Known = true;
    current.TesterConnected = local.TesterConnected;
    // Counts held in memory by the screens and counts kept on the disk are added together.
    current.Waiting = m_base.Waiting + local.Waiting;
    current.OldestWaiting = local.OldestWaiting;
    current.SetAside = local.SetAside;
    current.ChecksWaiting = m_base.ChecksWaiting + local.ChecksWaiting;
    current.OldestCheckWaiting = local.OldestCheckWaiting;
    // Whether the server answers is found out by writing, below.
    current.DatabaseReachable = m_seen.Known ? m_seen.DatabaseReachable : true;

    const QList<StateChange> changes = StationStates::Changes(m_seen, current, now);
    Outcome looked;
    looked.Seen = current;
    looked.Kept = m_kept + changes;
    looked.ClockOff = m_clockOff;
    // Anything not yet written (a change, kept lines, or a state unlike the last write) makes the
    // round write before its minute is up.
    const bool wanted = due || !changes.isEmpty() || !looked.Kept.isEmpty() || !(current == m_written);
    if (!wanted || !mayTry) {
        // Nothing is posted, but finished still takes the new Seen and Kept and ends the round.
        finished(looked);
        return;
    }

    // Copies for the worker thread; nothing of this object is touched there.
    m_worker->Post(
        this,
        [this, looked, now](TMyConnection &connection, const TCancellation &job) -> std::function<void()> {
            Outcome outcome = looked;
            outcome.Tried = true;
            StationState toWrite = looked.Seen;
            QList<StateChange> toWriteLines = looked.Kept;
            // A write that gets through shows the server is back. These additions live only in the
            // copy, so after a failure the next try derives them again.
            if (!looked.Seen.DatabaseReachable) {
                toWrite.DatabaseReachable = true;
                toWriteLines << databaseLine(true, now);
            }
            try {
                const int offset = StationRow::MeasureClockOffset(connection);
                const bool off = StationStates::ClockOff(offset);
                // A clock line is added only when the offset crosses into or out of what ClockOff
                // counts as off.
                if (off != looked.ClockOff)
                    toWriteLines << StationStates::ClockChange(offset, now);
                if (job.IsCanceled())
                    return {};
                StationRow::Write(connection, toWrite, toWriteLines, offset);
                outcome.Ok = true;
                outcome.Kept.clear();
                outcome.Seen = toWrite;
                outcome.Written = toWrite;
                outcome.OffsetSeconds = offset;
                outcome.ClockOff = off;
            } catch (const std::exception &e) {
                outcome.Error = describe(e);
                // The lost-server line is added only on the switch from reachable, so repeated
                // failures add no further lines.
                if (looked.Seen.DatabaseReachable) {
                    outcome.Kept << databaseLine(false, now);
                    outcome.Seen.DatabaseReachable = false;
                }
            }
            return [this, outcome] { finished(outcome); };
        },
        [this, looked] { abandoned(looked); });
}

void TStationHeartbeat::finished(const Outcome &outcome)
{
    m_inFlight = false;
    m_seen = outcome.Seen;
    m_kept = outcome.Kept;
    keepAtMost(m_kept, MostKeptLines);
    if (outcome.Tried) {
        const qint64 nowMs = Clock::MonotonicMs();
        m_lastTryMs = nowMs;
        if (outcome.Ok) {
            // The station log gets one line per switch between failing and writing, not one per
            // attempt.
            if (m_failing)
                StationLog::Write(QStringLiteral("Lebenszeichen der Station wieder geschrieben."));
            m_failing = false;
            m_written = outcome.Written;
            m_lastWriteMs = nowMs;
            m_offsetSeconds = outcome.OffsetSeconds;
            m_clockOff = outcome.ClockOff;
            emit written();
        } else {
            if (!m_failing)
                StationLog::Write(QStringLiteral("Lebenszeichen der Station nicht geschrieben: %1").arg(outcome.Error));
            m_failing = true;
            emit writeFailed(outcome.Error);
        }
    }
    // A request that came in during the round starts the next round now.
    if (m_again)
        post();
}

void TStationHeartbeat::abandoned(const Outcome &looked)
{
    // The server did not answer: what the look saw is kept for the next write.
    m_inFlight = false;
    m_lastTryMs = Clock::MonotonicMs();
    m_seen = looked.Seen;
    m_kept = looked.Kept;
    keepAtMost(m_kept, MostKeptLines);
    // As on the worker's failure path, the unreachable line is added once per outage; a state that
    // is not yet Known has nothing to compare against.
    if (m_seen.Known && m_seen.DatabaseReachable) {
        m_kept << databaseLine(false, Clock::Now());
        keepAtMost(m_kept, MostKeptLines);
        m_seen.DatabaseReachable = false;
    }
    if (!m_failing)
        StationLog::Write(QStringLiteral("Lebenszeichen der Station: der Datenbankserver antwortet nicht."));
    m_failing = true;
    emit writeFailed(QStringLiteral("Der Datenbankserver antwortet nicht."));
}
