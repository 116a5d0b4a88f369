/*
 * Brings finished checks to the database without the screen waiting. Record keeps a check in the
 * outbox, or in m_held when the disk refuses it, and then calls post. Post moves held checks into
 * the outbox first and hands the worker one job, which writes the outbox's checks and then the
 * held ones, in order, until the first failure. Finished takes the result: it drops written checks
 * from memory, notes the problem, starts the retry timer on a failure and starts another job if
 * one was asked for meanwhile.
 */
#include "verification/logic/VerificationWriter.h"

#include "db/DatabaseWorker.h"
#include "db/FailureKind.h"
#include "db/MyConnection.h"
#include "platform/Exceptions.h"
#include "platform/Expect.h"
#include "platform/StationLog.h"
#include "verification/logic/VerificationStore.h"

#include <QTimer>

#include <algorithm>

namespace {

QString describe(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return DescribeException(*own);
    return QString::fromLocal8Bit(e.what());
}

// The server took the statements and refused them for what they are (a missing table or
// grant, a constraint): waiting for it to answer is not what helps.
bool refusedByTheServer(const std::exception &e, const TMyConnection &connection)
{
    // Only a server error, on a connection that is still up, whose code counts as permanent. A
    // lost connection counts as the server being away.
    const auto *server = dynamic_cast<const EMyError *>(&e);
    return server && connection.Connected() && KindOfFailure(server->ErrorCode()) == FailureKind::Permanent;
}

QString moment(const VerificationRun &run)
{
    return run.Zeitpunkt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

}  // namespace

TVerificationWriter::TVerificationWriter(TDatabaseWorker *worker, const QString &outboxFolder, QObject *parent)
    : QObject(parent), m_worker(worker), m_outbox(outboxFolder), m_retry(new QTimer(this))
{
    // Single shot: finished starts it after each failed job, and nothing restarts it after a job
    // that went through.
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TVerificationWriter::post);
    // Done at construction, while nothing writes into this outbox yet.
    m_outbox.RemoveRemains();
    // Checks kept by an earlier run go in a moment after the start, when the worker knows its server.
    if (m_outbox.Count() > 0)
        m_retry->start(1000);
}

TVerificationWriter::~TVerificationWriter()
{
    // What only memory held is gone with the station; the log names it.
    outboxHeld();
    for (const VerificationRun &run : m_held)
        StationLog::Write(QStringLiteral("Prüfung des Prüfgeräts %1 (%2, Personalnummer %3) nicht gespeichert: Die Station wurde "
                                         "beendet, bevor Festplatte oder Datenbank sie aufnehmen konnten.")
                              .arg(run.Kennung, moment(run), run.Pruefer));
}

TVerificationWriter::Recorded TVerificationWriter::Record(const VerificationRun &run)
{
    // What the last write met is no word about this check until its own write has answered.
    m_problem.clear();
    m_refused = false;
    Recorded recorded;
    try {
        // On this thread, so the file is on the disk when Record returns.
        m_outbox.Put(run);
        recorded.Kept = true;
    } catch (const std::exception &e) {
        recorded.Error = describe(e);
        m_held.push_back(run);
        m_diskErrors.insert(run.Kennung, recorded.Error);
        StationLog::Write(QStringLiteral("Prüfung des Prüfgeräts %1 nicht auf der Festplatte: %2 Sie wird im Speicher gehalten.")
                              .arg(run.Kennung, recorded.Error));
    }
    // Called even when the disk refused the check, because the job carries held checks from
    // memory.
    post();
    emit changed();
    return recorded;
}

CheckProgress TVerificationWriter::Progress(const QString &kennung) const
{
    CheckProgress progress;
    progress.Written = m_written.contains(kennung);
    // Kept means not held, so an identity this writer never held also reports Kept.
    progress.Kept = std::none_of(m_held.begin(), m_held.end(), [&](const VerificationRun &run) { return run.Kennung == kennung; });
    progress.DiskError = m_diskErrors.value(kennung);
    // m_problem belongs to the writer, not to one check. It is the reason of the last failed job,
    // shown only for checks not yet written.
    if (!progress.Written) {
        progress.Problem = m_problem;
        progress.Refused = m_refused;
    }
    return progress;
}

QString TVerificationWriter::Notice(const CheckProgress &p)
{
    if (p.Written)
        return QStringLiteral("Die Prüfung ist in der Datenbank gespeichert.");
    if (p.Kept) {
        if (p.Problem.isEmpty())
            return QStringLiteral("Die Prüfung ist auf der Station gesichert und wird gespeichert …");
        if (p.Refused)
            return QStringLiteral(
                       "Die Datenbank hat die Prüfung abgelehnt (%1). Die Prüfung ist auf der Station gesichert; die Station "
                       "versucht es weiter. Bitte den Fehler melden.")
                .arg(p.Problem);
        return QStringLiteral(
                   "Die Datenbank ist gerade nicht erreichbar (%1). Die Prüfung ist auf der Station gesichert und wird "
                   "gespeichert, sobald die Datenbank wieder antwortet.")
            .arg(p.Problem);
    }
    // This sentence has no stop of its own; the branches below end it with "." or with " und den
    // Fehler melden.".
    const QString held = QStringLiteral(
                             "Die Prüfung konnte nicht auf der Festplatte gesichert werden (%1) und wird nur im Speicher "
                             "gehalten; die Station versucht es weiter. Bitte die Station nicht ausschalten")
                             .arg(p.DiskError);
    if (p.Problem.isEmpty())
        return held + QLatin1Char('.');
    if (p.Refused)
        return QStringLiteral("Die Datenbank hat die Prüfung abgelehnt (%1). ").arg(p.Problem) + held
               + QStringLiteral(" und den Fehler melden.");
    return QStringLiteral("Die Datenbank ist gerade nicht erreichbar (%1). ").arg(p.Problem) + held
           + QStringLiteral(" und den Fehler melden.");
}

QStringList TVerificationWriter::StatusLines() const
{
    // Only held checks concern the status line; checks in the outbox survive a restart.
    const int held = HeldCount();
    if (held == 1)
        return {
            QStringLiteral("1 Prüfung des Prüfgeräts konnte nicht auf der Festplatte gesichert werden und wird im Speicher gehalten; "
                           "die Station versucht es weiter. Bitte die Station nicht ausschalten.")};
    if (held > 1)
        return {QStringLiteral("%1 Prüfungen des Prüfgeräts konnten nicht auf der Festplatte gesichert werden und werden im Speicher "
                               "gehalten; die Station versucht es weiter. Bitte die Station nicht ausschalten.")
                    .arg(held)};
    return {};
}

// Held checks go into the outbox once it takes files again; from there they survive a
// restart like any other.
void TVerificationWriter::outboxHeld()
{
    bool moved = false;
    // Oldest first. The first Put that fails ends the loop, so the held checks keep their order
    // and the rest stay in memory.
    while (!m_held.empty()) {
        const VerificationRun run = m_held.front();
        try {
            m_outbox.Put(run);
        } catch (const std::exception &) {
            break;
        }
        m_held.erase(m_held.begin());
        m_diskErrors.remove(run.Kennung);
        moved = true;
        StationLog::Write(QStringLiteral("Prüfung des Prüfgeräts %1 nachträglich auf der Festplatte gesichert.").arg(run.Kennung));
        emit kept(run.Kennung);
    }
    if (moved)
        emit changed();
}

void TVerificationWriter::WriteNow()
{
    // Stopped so the timer does not start a second job at once. If a job is on its way, post only
    // marks m_again.
    m_retry->stop();
    post();
}

void TVerificationWriter::SetOutboxFolderForTesting(const QString &folder)
{
    // A run on its way would remove its checks from the outbox it was started on.
    SCHWELLWACHT_EXPECT(!m_inFlight, "keine Prüfung unterwegs zur Datenbank");
    // The held checks and their disk errors are dropped along with the old outbox.
    m_outbox = TVerificationOutbox(folder);
    m_outbox.RemoveRemains();
    m_held.clear();
    m_diskErrors.clear();
}

int TVerificationWriter::PendingCount() const
{
    // A held check moved into the outbox leaves m_held at once, so none is counted twice.
    return m_outbox.Count() + int(m_held.size());
}

void TVerificationWriter::post()
{
    // One job at a time: a request made while a job is on its way is remembered and made by
    // finished.
    if (m_inFlight) {
        m_again = true;
        return;
    }
    outboxHeld();
    // Nothing waits, so there is no job and no timer.
    if (m_outbox.Count() == 0 && m_held.empty())
        return;
    m_inFlight = true;
    m_again = false;
    m_retry->stop();
    // Copies for the job: the worker reads through its own outbox of this folder and from this
    // copy of the held checks, never from m_outbox or m_held.
    const QString folder = m_outbox.Folder();
    const std::vector<VerificationRun> held = m_held;
    m_worker->Post(
        this,
        [this, folder, held](TMyConnection &connection) -> std::function<void()> {
            const TVerificationOutbox outbox(folder);
            std::vector<VerificationRun> runs = outbox.Pending();
            // The outbox's checks come oldest first, then the held ones in the order they were
            // recorded.
            runs.insert(runs.end(), held.begin(), held.end());
            QStringList written;
            QString error;
            bool refused = false;
            for (const VerificationRun &run : runs) {
                try {
                    VerificationStore::Write(connection, run);
                } catch (const std::exception &e) {
                    error = describe(e);
                    refused = refusedByTheServer(e, connection);
                    break;  // the server is away or refuses: they wait, in order
                }
                // A check written twice (a run given up after its commit) is there once:
                // its identity tells.
                outbox.Remove(run.Kennung);
                written << run.Kennung;
            }
            return [this, written, error, refused] { finished(written, error, refused); };
        },
        [this] { finished({}, QStringLiteral("Die Datenbank antwortet nicht."), false); });
}

void TVerificationWriter::finished(const QStringList &written, const QString &error, bool refused)
{
    // Cleared first so that the post at the end can start a new job.
    m_inFlight = false;
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [&](const VerificationRun &run) { return written.contains(run.Kennung); }),
                 m_held.end());
    for (const QString &kennung : written) {
        m_written.insert(kennung);
        m_diskErrors.remove(kennung);
    }
    // An empty error, from a job that went through, clears the problem that Progress and Notice
    // show.
    m_problem = error;
    m_refused = refused;
    for (const QString &kennung : written)
        emit this->written(kennung);
    if (!written.isEmpty())
        emit changed();
    if (!error.isEmpty()) {
        StationLog::Write(QStringLiteral("Prüfung des Prüfgeräts wartet auf die Datenbank: %1").arg(error));
        emit waiting(error);
        m_retry->start(RetryMs);
    }
    // m_again was set by a Record or WriteNow while the job ran; the new job takes what came in
    // since.
    if (m_again)
        post();
}
