/*
 * Carries door openings to the database worker: Record keeps an opening in the outbox, or in
 * m_held when the disk refuses, and calls post. post sends one job at a time; the job reads the
 * outbox afresh, appends the held openings, writes them in order and removes each file after its
 * insert, then hands the outcome to finished. m_inFlight keeps a single job on its way, and
 * m_again makes a post asked for meanwhile run once finished has been called.
 */
#include "door/DoorLogWriter.h"

#include "db/DatabaseWorker.h"
#include "door/DoorLogStore.h"
#include "platform/Exceptions.h"
#include "platform/Expect.h"
#include "platform/StationLog.h"

#include <QTimer>

#include <algorithm>

namespace {

// The station's own exceptions get their own description; any other gives what() in the local
// 8-bit encoding.
QString describe(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return DescribeException(*own);
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

TDoorLogWriter::TDoorLogWriter(TDatabaseWorker *worker, const QString &outboxFolder, QObject *parent)
    : QObject(parent), m_worker(worker), m_outbox(outboxFolder), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TDoorLogWriter::post);
    m_outbox.RemoveRemains();
    // Openings kept by an earlier run go in a moment after the start, when the worker knows its server.
    if (m_outbox.Count() > 0)
        m_retry->start(1000);
}

TDoorLogWriter::~TDoorLogWriter()
{
    // A last try to put held openings on the disk; only those still refused are logged as lost.
    outboxHeld();
    for (const DoorOpening &opening : m_held)
        StationLog::Write(QStringLiteral("Türöffnung %1 (Mitarbeiter %2, %3) nicht ins Türprotokoll geschrieben: Die Station wurde "
                                         "beendet, bevor Festplatte oder Datenbank sie aufnehmen konnten.")
                              .arg(opening.Kennung)
                              .arg(opening.Mitarbeiter_ID)
                              .arg(opening.Zeitpunkt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))));
}

void TDoorLogWriter::Record(const DoorOpening &opening)
{
    try {
        m_outbox.Put(opening);
    } catch (const std::exception &e) {
        // The opening is still posted below, so it can reach the database straight from memory.
        m_held.push_back(opening);
        StationLog::Write(
            QStringLiteral("Türöffnung %1 nicht auf der Festplatte: %2 Sie wird im Speicher gehalten.").arg(opening.Kennung, describe(e)));
    }
    post();
    emit changed();
}

void TDoorLogWriter::WriteNow()
{
    m_retry->stop();
    post();
}

int TDoorLogWriter::PendingCount() const
{
    return m_outbox.Count() + int(m_held.size());
}

QStringList TDoorLogWriter::StatusLines() const
{
    if (m_held.empty())
        return {};
    return {QStringLiteral("%1 Türöffnung(en) konnten nicht auf der Festplatte gesichert werden und werden im Speicher gehalten; die "
                           "Station versucht es weiter. Bitte die Station nicht ausschalten.")
                .arg(m_held.size())};
}

void TDoorLogWriter::SetOutboxFolderForTesting(const QString &folder)
{
    // A run on its way would remove its openings from the outbox it was started on.
    SCHWELLWACHT_EXPECT(!m_inFlight, "keine Türöffnung unterwegs zur Datenbank");
    // The earlier outbox's files stay where they are; the held openings are dropped.
    m_outbox = TDoorLogOutbox(folder);
    m_outbox.RemoveRemains();
    m_held.clear();
}

// Held openings go into the outbox once it takes files again; from there they survive a
// restart like any other.
void TDoorLogWriter::outboxHeld()
{
    bool moved = false;
    // Oldest first, stopping at the first refusal, so the held ones keep their order.
    while (!m_held.empty()) {
        try {
            m_outbox.Put(m_held.front());
        } catch (const std::exception &) {
            break;
        }
        m_held.erase(m_held.begin());
        moved = true;
    }
    if (moved)
        emit changed();
}

void TDoorLogWriter::post()
{
    // A second job would read the same files; the request is remembered and made by finished.
    if (m_inFlight) {
        m_again = true;
        return;
    }
    outboxHeld();
    if (m_outbox.Count() == 0 && m_held.empty())
        return;
    m_inFlight = true;
    m_again = false;
    m_retry->stop();
    const QString folder = m_outbox.Folder();
    // The job works from the folder's name and a copy of the held list, so it reads no member of
    // this object while it runs.
    const std::vector<DoorOpening> held = m_held;
    // If the worker gives the job up, the last function calls finished with nothing written and an
    // error, which arms the retry.
    m_worker->Post(
        this,
        [this, folder, held](TMyConnection &connection, const TCancellation &job) -> std::function<void()> {
            const TDoorLogOutbox outbox(folder);
            std::vector<DoorOpening> openings = outbox.Pending();
            openings.insert(openings.end(), held.begin(), held.end());
            QStringList written;
            QString error;
            for (const DoorOpening &opening : openings) {
                if (job.IsCanceled())
                    break;
                try {
                    DoorLogStore::Write(connection, opening);
                } catch (const std::exception &e) {
                    error = describe(e);
                    break;  // the server is away or refuses: they wait, in order
                }
                // A given-up run leaves the file: the next run writes it again, once.
                if (!job.Unless([&] { outbox.Remove(opening.Kennung); }))
                    break;
                written << opening.Kennung;
            }
            return [this, written, error] { finished(written, error); };
        },
        [this] { finished({}, QStringLiteral("Die Datenbank antwortet nicht.")); });
}

void TDoorLogWriter::finished(const QStringList &written, const QString &error)
{
    m_inFlight = false;
    // Drops the written held openings; any held while the job ran stay.
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [&](const DoorOpening &o) { return written.contains(o.Kennung); }),
                 m_held.end());
    for (const QString &kennung : written)
        emit this->written(kennung);
    if (!written.isEmpty())
        emit changed();
    if (!error.isEmpty()) {
        StationLog::Write(QStringLiteral("Türprotokoll wartet auf die Datenbank: %1").arg(error));
        // The next try is RetryMs (10 s) later, unless WriteNow or a new Record posts first.
        m_retry->start(RetryMs);
    }
    // A post asked for during the job runs now, even after an error, so a new opening does not
    // wait for the timer.
    if (m_again)
        post();
}
