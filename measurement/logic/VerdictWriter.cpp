#include "measurement/logic/VerdictWriter.h"

#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "measurement/logic/MeasurementStore.h"
#include "platform/Exceptions.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFirstPauseMs = 1000;
constexpr int kLongestPauseMs = 30000;
const QString kServerHangs = QStringLiteral("Die Datenbank antwortet nicht.");

QString describe(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return DescribeException(*own);
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

TVerdictWriter::TVerdictWriter(TDatabaseWorker *worker, const QString &journalPath, QObject *parent)
    : QObject(parent), m_worker(worker), m_journal(journalPath), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TVerdictWriter::post);
    SetJournalPath(journalPath);
}

void TVerdictWriter::SetJournalPath(const QString &path)
{
    m_journal = TMeasurementJournal(path);
    m_passes = TKnownPasses();
    m_fresh.clear();
    // Passes that waited in the journal when the station stopped still count.
    try {
        for (const TMeasurementJournal::Entry &entry : m_journal.Read().Pending)
            m_passes.Recorded(entry.Stamped);
    } catch (const std::exception &) {
        // An unreadable journal shows when it is written.
    }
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
    }
    m_passes.Recorded(recorded.Stamped);
    if (recorded.Journaled) {
        m_fresh << recorded.Stamped.Kennung;
        emit changed();
        post();
        return recorded;
    }

    // Straight to the database beats losing the verdict, even if it overtakes others.
    const StampedVerdict stamped = recorded.Stamped;
    const QString journalError = recorded.Error;
    m_worker->Post(
        this,
        [this, stamped, journalError](TMyConnection &connection) -> std::function<void()> {
            QString error;
            try {
                TMyQuery query(&connection);
                TMeasurementStore(&connection, &query, QString()).WriteDirect(stamped);
            } catch (const std::exception &e) {
                error = journalError + QStringLiteral("\r\n") + describe(e);
            }
            return [this, stamped, error] {
                if (error.isEmpty()) {
                    m_passes.Written(stamped.Kennung);
                    emit written({stamped.Kennung});
                } else {
                    m_passes.Dropped(stamped.Kennung);
                    emit notRecorded(stamped.Kennung, error);
                }
            };
        },
        [this, stamped, journalError] {
            m_passes.Dropped(stamped.Kennung);
            emit notRecorded(stamped.Kennung, journalError + QStringLiteral("\r\n") + kServerHangs);
        });
    return recorded;
}

void TVerdictWriter::WriteNow()
{
    m_failuresInRow = 0;
    m_retry->stop();
    post();
}

void TVerdictWriter::post()
{
    if (m_inFlight) {
        m_again = true;  // one more run once this one has answered
        return;
    }
    if (m_journal.IsEmpty()) {
        reconcile();
        return;
    }
    m_inFlight = true;
    m_again = false;
    m_retry->stop();
    const QStringList fresh = m_fresh;
    m_fresh.clear();
    const QString path = m_journal.Path();
    m_worker->Post(
        this,
        [this, path, fresh](TMyConnection &connection) -> std::function<void()> {
            TMyQuery query(&connection);
            TMeasurementStore store(&connection, &query, path);
            for (const QString &identity : fresh)
                store.MarkFresh(identity);
            const WriteRun run = store.WritePending();
            return [this, run] { finishedRun(run); };
        },
        [this] {
            m_inFlight = false;
            failed(kServerHangs);
        });
}

void TVerdictWriter::finishedRun(const WriteRun &run)
{
    m_inFlight = false;
    for (const QString &identity : run.Written)
        m_passes.Written(identity);
    for (const QString &identity : run.SetAside)
        m_passes.Dropped(identity);
    if (!run.Written.isEmpty())
        emit written(run.Written);
    if (!run.SetAside.isEmpty())
        emit setAside(run.SetAside, run.Error);
    reconcile();
    if (!run.Drained) {
        failed(run.Error);
    } else {
        m_failuresInRow = 0;
        if (m_again)
            post();
    }
    emit changed();
}

void TVerdictWriter::failed(const QString &reason)
{
    ++m_failuresInRow;
    emit waiting(reason);
    const int pause = std::min(kLongestPauseMs, kFirstPauseMs << std::min(m_failuresInRow - 1, 15));
    m_retry->start(pause);
    emit changed();
}

// A worker that was given up while it wrote may have finished its work after all: what
// the journal no longer holds is written (or set aside), whatever was heard of it.
void TVerdictWriter::reconcile()
{
    const QStringList waiting = m_passes.WaitingIdentities();
    if (waiting.isEmpty())
        return;
    try {
        QSet<QString> pending;
        for (const TMeasurementJournal::Entry &entry : m_journal.Read().Pending)
            pending.insert(entry.Stamped.Kennung);
        QSet<QString> setAside;
        for (const TMeasurementJournal::SetAsideEntry &item : m_journal.ReadSetAside())
            setAside.insert(item.Kept.Stamped.Kennung);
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
        return m_journal.IsEmpty() ? 0 : int(m_journal.Read().Pending.size());
    } catch (const std::exception &) {
        return 0;
    }
}

QStringList TVerdictWriter::StatusLines() const
{
    const int setAside = SetAsideCount();
    if (setAside <= 0)
        return {};
    return {setAside == 1
                ? QStringLiteral("1 Messung wurde von der Datenbank abgelehnt und wartet auf einen Administrator.")
                : QStringLiteral("%1 Messungen wurden von der Datenbank abgelehnt und warten auf einen Administrator.").arg(setAside)};
}

int TVerdictWriter::SetAsideCount() const
{
    try {
        return m_journal.SetAsideCount();
    } catch (const std::exception &) {
        return 0;
    }
}
