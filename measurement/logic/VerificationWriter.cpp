/*
 * Carries each finished check of the tester to the database on the worker's thread, from the
 * outbox folder or, when the folder cannot take it, from memory. Record keeps the check and calls
 * post. post starts at most one write run at a time; while one is out it only marks another as
 * due. finished ends the run, drops the written checks from memory, reports them and arms the
 * retry timer on an error. m_inFlight and m_again link post and finished, so a check recorded
 * during a run starts a new run once it ends.
 */
#include "measurement/logic/VerificationWriter.h"

#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "measurement/logic/VerificationStore.h"
#include "platform/Exceptions.h"
#include "platform/StationLog.h"

#include <QTimer>

#include <algorithm>

namespace {

QString describe(const std::exception &e)
{
    // Own exceptions get their full description; any other gives what() read as local 8-bit text.
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return DescribeException(*own);
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

TVerificationWriter::TVerificationWriter(TDatabaseWorker *worker, const QString &outboxFolder, QObject *parent)
    : QObject(parent), m_worker(worker), m_outbox(outboxFolder), m_retry(new QTimer(this))
{
    // Single shot: it fires once per start, and finished starts it again after each failed run.
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TVerificationWriter::post);
    // Checks kept by an earlier run go in a moment after the start, when the worker knows its server.
    if (m_outbox.Count() > 0)
        m_retry->start(1000);
}

TVerificationWriter::Recorded TVerificationWriter::Record(const VerificationRun &run)
{
    Recorded recorded;
    try {
        m_outbox.Put(run);
        recorded.Kept = true;
    } catch (const std::exception &e) {
        recorded.Error = describe(e);
        // A held check goes out in the same runs as the outbox's, after them.
        m_held.push_back(run);
        StationLog::Write(QStringLiteral("Prüfung des Prüfgeräts %1 nicht auf der Festplatte: %2 Sie wird im Speicher gehalten.")
                              .arg(run.Kennung, recorded.Error));
    }
    post();
    emit changed();
    return recorded;
}

void TVerificationWriter::WriteNow()
{
    m_retry->stop();
    post();
}

void TVerificationWriter::SetOutboxFolder(const QString &folder)
{
    // Checks held in memory are dropped with the old outbox.
    m_outbox = TVerificationOutbox(folder);
    m_held.clear();
}

int TVerificationWriter::PendingCount() const
{
    return m_outbox.Count() + int(m_held.size());
}

void TVerificationWriter::post()
{
    if (m_inFlight) {
        m_again = true;
        return;
    }
    // With nothing waiting no run starts and m_inFlight stays false.
    if (m_outbox.Count() == 0 && m_held.empty())
        return;
    m_inFlight = true;
    m_again = false;
    m_retry->stop();
    const QString folder = m_outbox.Folder();
    // The worker gets copies of the folder name and held list, never m_outbox or m_held
    // themselves.
    const std::vector<VerificationRun> held = m_held;
    // The second callback treats a run the worker gives up as a failure with nothing written, so
    // the retry timer is armed.
    m_worker->Post(
        this,
        [this, folder, held](TMyConnection &connection) -> std::function<void()> {
            // Its own outbox on the same folder, read and emptied on the worker's thread.
            const TVerificationOutbox outbox(folder);
            std::vector<VerificationRun> runs = outbox.Pending();
            runs.insert(runs.end(), held.begin(), held.end());
            QStringList written;
            QString error;
            for (const VerificationRun &run : runs) {
                try {
                    VerificationStore::Write(connection, run);
                } catch (const std::exception &e) {
                    error = describe(e);
                    break;  // the server is away or refuses: they wait, in order
                }
                // A check written twice (a run given up after its commit) is there once:
                // its identity tells.
                outbox.Remove(run.Kennung);
                written << run.Kennung;
            }
            return [this, written, error] { finished(written, error); };
        },
        [this] { finished({}, QStringLiteral("Die Datenbank antwortet nicht.")); });
}

void TVerificationWriter::finished(const QStringList &written, const QString &error)
{
    m_inFlight = false;
    // Held checks leave memory by identity; the outbox removed its own in the run.
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [&](const VerificationRun &run) { return written.contains(run.Kennung); }),
                 m_held.end());
    for (const QString &kennung : written)
        emit this->written(kennung);
    if (!written.isEmpty())
        emit changed();
    if (!error.isEmpty()) {
        StationLog::Write(QStringLiteral("Prüfung des Prüfgeräts wartet auf die Datenbank: %1").arg(error));
        emit waiting(error);
        m_retry->start(RetryMs);
    }
    // A check recorded during a failed run starts a new run here at once, since post stops the
    // retry timer again.
    if (m_again)
        post();
}
