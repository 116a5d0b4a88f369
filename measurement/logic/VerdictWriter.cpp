#include "measurement/logic/VerdictWriter.h"

#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "measurement/logic/MeasurementStore.h"
#include "platform/Exceptions.h"
#include "platform/Expect.h"
#include "platform/StationLog.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

// What one run did with the verdicts held in memory.
struct HeldRun {
    QStringList Written;
    QStringList SetAside;
    QStringList Lost;  // refused for good and kept nowhere
    QString Error;     // why the last one failed
};

namespace {

const QString kServerHangs = QStringLiteral("Die Datenbank antwortet nicht.");

QString describe(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return DescribeException(*own);
    return QString::fromLocal8Bit(e.what());
}

QString moment(const StampedVerdict &stamped)
{
    return stamped.Zeitstempel.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// On the worker's thread: the held verdicts straight into the database, each exactly once
// (a write of an earlier, given-up run may have landed: the identity tells).
HeldRun writeHeld(TMeasurementStore &store, const std::vector<StampedVerdict> &held, const TCancellation &job)
{
    HeldRun run;
    for (const StampedVerdict &stamped : held) {
        if (job.IsCanceled())
            break;
        try {
            store.WriteDirect(stamped);
            run.Written << stamped.Kennung;
        } catch (const std::exception &e) {
            run.Error = describe(e);
            if (!store.RefusedForGood(e))
                break;  // the server is away or busy: they stay held
            try {
                if (store.Journal().KeepAside(stamped, run.Error, job))
                    run.SetAside << stamped.Kennung;
            } catch (const std::exception &aside) {
                run.Error += QStringLiteral("\r\n") + describe(aside);
                run.Lost << stamped.Kennung;
            }
        }
    }
    return run;
}

}  // namespace

TVerdictWriter::TVerdictWriter(TDatabaseWorker *worker, const QString &journalPath, QObject *parent)
    : QObject(parent), m_worker(worker), m_journal(journalPath), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TVerdictWriter::post);
    openJournal(journalPath);
}

TVerdictWriter::~TVerdictWriter()
{
    // A last chance for what the journal could not take; what stays is named in the log.
    journalHeld();
    for (const StampedVerdict &stamped : m_held) {
        StationLog::Write(QStringLiteral("Messung %1 (Mitarbeiter %2, %3) nicht gespeichert: Die Station wurde beendet, bevor "
                                         "Journal oder Datenbank sie aufnehmen konnten.")
                              .arg(stamped.Kennung, stamped.Verdict.Mitarbeiter_ID, moment(stamped)));
    }
}

void TVerdictWriter::SetJournalPathForTesting(const QString &path)
{
    // A run on its way would mark its answer in the journal it was started on.
    SCHWELLWACHT_EXPECT(!m_inFlight, "keine Messung unterwegs zur Datenbank");
    openJournal(path);
}

void TVerdictWriter::openJournal(const QString &path)
{
    m_journal = TMeasurementJournal(path);
    m_passes = TKnownPasses();
    m_held.clear();
    // Passes that waited in the journal when the station stopped still count.
    try {
        for (const TMeasurementJournal::Entry &entry : m_journal.Read().Pending)
            m_passes.Recorded(entry.Key, entry.Stamped);
    } catch (const std::exception &) {
        // An unreadable journal shows when it is written.
    }
    scheduleFirstRun();
}

// What the journal held at the start goes in without a tap or a reload: the first run
// comes a moment after the start, when the worker knows its server.
void TVerdictWriter::scheduleFirstRun()
{
    if (!m_journal.IsEmpty() && !m_inFlight)
        m_retry->start(FirstPauseMs);
}

TVerdictWriter::Recorded TVerdictWriter::Record(const MeasurementVerdict &verdict)
{
    Recorded recorded;
    recorded.Stamped = TMeasurementStore::Stamp(verdict);
    try {
        m_journal.Append(recorded.Stamped);
        recorded.Journaled = true;
    } catch (const std::exception &e) {
        recorded.Error = describe(e);
        m_held.push_back(recorded.Stamped);
        StationLog::Write(QStringLiteral("Messung %1 (Mitarbeiter %2, %3) nicht im Journal: %4 Sie wird im Speicher gehalten und "
                                         "weiter versucht.")
                              .arg(recorded.Stamped.Kennung, verdict.Mitarbeiter_ID, moment(recorded.Stamped), recorded.Error));
    }
    m_passes.Recorded(recorded.Stamped.Kennung, recorded.Stamped);
    emit verdictRecorded(recorded.Stamped.Zeitstempel);
    emit changed();
    post();
    return recorded;
}

void TVerdictWriter::WriteNow()
{
    m_failuresInRow = 0;
    m_retry->stop();
    post();
}

// Held verdicts go into the journal once it takes lines again; from there they take the
// usual way.
void TVerdictWriter::journalHeld()
{
    while (!m_held.empty()) {
        try {
            m_journal.Append(m_held.front());
        } catch (const std::exception &) {
            return;
        }
        StationLog::Write(QStringLiteral("Messung %1 nachträglich ins Journal geschrieben.").arg(m_held.front().Kennung));
        m_held.erase(m_held.begin());
    }
}

void TVerdictWriter::post()
{
    if (m_inFlight) {
        m_again = true;  // one more run once this one has answered
        return;
    }
    journalHeld();
    if (m_journal.IsEmpty() && m_held.empty()) {
        reconcile();
        return;
    }
    m_inFlight = true;
    m_again = false;
    m_retry->stop();
    const QString path = m_journal.Path();
    const std::vector<StampedVerdict> held = m_held;
    m_worker->Post(
        this,
        [this, path, held](TMyConnection &connection, const TCancellation &job) -> std::function<void()> {
            TMyQuery query(&connection);
            TMeasurementStore store(&connection, &query, path);
            const WriteRun run = store.WritePending(job);
            const HeldRun heldRun = writeHeld(store, held, job);
            return [this, run, heldRun] { finishedRun(run, heldRun); };
        },
        [this] { abandoned(); });
}

void TVerdictWriter::abandoned()
{
    m_inFlight = false;
    // The run hung on the first entry that waits: whether its row went in, only its
    // identity will tell.
    try {
        const TMeasurementJournal::Contents contents = m_journal.Read();
        if (!contents.Pending.empty() && !contents.Unknown.contains(contents.Pending.front().Key))
            m_journal.MarkUnknown({contents.Pending.front().Key});
    } catch (const std::exception &) {
        // Only a note; the entry waits all the same.
    }
    failed(kServerHangs);
    if (m_again)
        post();
}

void TVerdictWriter::finishedRun(const WriteRun &run, const HeldRun &held)
{
    m_inFlight = false;
    QStringList written = run.Written + held.Written;
    QStringList setAside = run.SetAside + held.SetAside;
    for (const QString &identity : written)
        m_passes.Written(identity);
    for (const QString &identity : setAside)
        m_passes.Dropped(identity);
    const QSet<QString> settled(written.cbegin(), written.cend());
    QSet<QString> gone(setAside.cbegin(), setAside.cend());
    gone.unite(QSet<QString>(held.Lost.cbegin(), held.Lost.cend()));
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(),
                                [&](const StampedVerdict &s) { return settled.contains(s.Kennung) || gone.contains(s.Kennung); }),
                 m_held.end());
    if (!written.isEmpty())
        emit this->written(written);
    if (!setAside.isEmpty())
        emit this->setAside(setAside, held.SetAside.isEmpty() ? run.Error : held.Error);
    for (const QString &identity : held.Lost) {
        m_passes.Dropped(identity);
        StationLog::Write(QStringLiteral("Messung %1 nicht gespeichert: %2").arg(identity, held.Error));
        emit notRecorded(identity, held.Error);
    }
    reconcile();
    if (!run.Drained || !m_held.empty())
        failed(!run.Drained ? run.Error : held.Error);
    else
        m_failuresInRow = 0;
    // Asked for while this run was on its way (a new verdict, the server answers again).
    if (m_again)
        post();
    emit changed();
}

void TVerdictWriter::failed(const QString &reason)
{
    ++m_failuresInRow;
    emit waiting(reason);
    const int pause = std::min(LongestPauseMs, FirstPauseMs << std::min(m_failuresInRow - 1, 15));
    m_retry->start(pause);
    emit changed();
}

// A run that was given up after its last entry was done never delivered its result: what
// the journal no longer holds is written (or set aside), whatever was heard of it. Held
// verdicts were never in the journal and do not count here.
void TVerdictWriter::reconcile()
{
    QStringList waiting = m_passes.WaitingIdentities();
    for (const StampedVerdict &stamped : m_held)
        waiting.removeAll(stamped.Kennung);
    if (waiting.isEmpty())
        return;
    try {
        QSet<QString> pending;
        for (const TMeasurementJournal::Entry &entry : m_journal.Read().Pending)
            pending.insert(entry.Key);
        QSet<QString> setAside;
        for (const TMeasurementJournal::SetAsideEntry &item : m_journal.ReadSetAside())
            setAside.insert(item.Kept.Key);
        QStringList written;
        for (const QString &identity : waiting) {
            if (pending.contains(identity))
                continue;
            if (setAside.contains(identity)) {
                m_passes.Dropped(identity);
            } else {
                m_passes.Written(identity);
                written << identity;
            }
        }
        if (!written.isEmpty())
            emit this->written(written);
        emit changed();
    } catch (const std::exception &) {
        // Unreadable just now: the next run looks again.
    }
}

int TVerdictWriter::PendingCount() const
{
    try {
        return (m_journal.IsEmpty() ? 0 : int(m_journal.Read().Pending.size())) + HeldCount();
    } catch (const std::exception &) {
        return HeldCount();
    }
}

TMeasurementJournal::SetAsideCounts TVerdictWriter::SetAsideCounts() const
{
    try {
        return m_journal.CountSetAside();
    } catch (const std::exception &) {
        return {};
    }
}

QStringList TVerdictWriter::StatusLines() const
{
    QStringList lines;
    const int held = HeldCount();
    if (held == 1)
        lines << QStringLiteral(
            "1 Messung konnte nicht ins Journal geschrieben werden und wird im Speicher gehalten; die Station "
            "versucht es weiter. Bitte die Station nicht ausschalten.");
    else if (held > 1)
        lines << QStringLiteral(
                     "%1 Messungen konnten nicht ins Journal geschrieben werden und werden im Speicher gehalten; die "
                     "Station versucht es weiter. Bitte die Station nicht ausschalten.")
                     .arg(held);
    const TMeasurementJournal::SetAsideCounts aside = SetAsideCounts();
    if (aside.Refused == 1)
        lines << QStringLiteral("1 Messung wurde von der Datenbank abgelehnt und wartet auf einen Administrator.");
    else if (aside.Refused > 1)
        lines << QStringLiteral("%1 Messungen wurden von der Datenbank abgelehnt und warten auf einen Administrator.").arg(aside.Refused);
    if (aside.Damaged == 1)
        lines << QStringLiteral("1 unlesbare Zeile des Journals wurde für einen Administrator beiseitegelegt.");
    else if (aside.Damaged > 1)
        lines << QStringLiteral("%1 unlesbare Zeilen des Journals wurden für einen Administrator beiseitegelegt.").arg(aside.Damaged);
    return lines;
}
