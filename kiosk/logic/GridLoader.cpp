/*
 * Runs the department bar load, a department's employee list and badge lookups as jobs on the
 * database worker, and hands photos to the photo supply. Each job posts a function that runs on
 * the worker with the connection and returns a closure to run back on this thread, plus a handler
 * for a job the worker gives up. Jobs are kept by key in m_jobs so CancelAll can stop them. Only
 * one list load runs at a time: later requests collapse into one follow-up. Refusals are reported
 * once, while outages go to m_outage, which paces automatic retries.
 */
#include "kiosk/logic/GridLoader.h"

#include "db/DatabaseWorker.h"
#include "db/FailureKind.h"
#include "db/MyConnection.h"
#include "employees/EmployeeQueries.h"
#include "employees/PhotoCache.h"
#include "employees/PhotoStore.h"
#include "employees/Roster.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/StationLog.h"

namespace {

// Used as both the reason and the message when the worker gives up a list load.
const QString kStalled = QStringLiteral("Die Datenbank antwortet nicht.");

LoadFailure failureOf(const Exception &e)
{
    // Only EMyError carries a server code for KindOfFailure to classify; a Permanent kind means
    // the server refused the statement.
    const auto *server = dynamic_cast<const EMyError *>(&e);
    // The query layer's own failures (a field the result lacks) are refusals too.
    const bool refused = server ? KindOfFailure(server->ErrorCode()) == FailureKind::Permanent : true;
    return LoadFailure{e.ClassName(), e.Message(), refused, ErrorCodeOf(e)};
}

}  // namespace

TGridLoader::TGridLoader(QObject *parent) : QObject(parent)
{
    // Both slots hang on the same signal and run in connection order: the grid's photos first,
    // then the cache report.
    connect(&m_supply, &TPhotoSupply::photosArrived, this, &TGridLoader::photosFetched);
    connect(&m_supply, &TPhotoSupply::photosArrived, this, &TGridLoader::noteCacheFill);
}

TGridLoader::~TGridLoader()
{
    // The answer closures hold a raw pointer to this loader, so outstanding jobs are cancelled
    // here.
    CancelAll();
}

void TGridLoader::UseServices(TDatabaseWorker *worker, TRoster *roster, TPhotoCache *photos)
{
    m_worker = worker;
    m_roster = roster;
    m_photos = photos;
    m_supply.UseServices(worker, photos);
    // m_stalled makes FindBadge answer from the roster at once, until recovered clears it.
    connect(m_worker, &TDatabaseWorker::stalled, this, [this] {
        m_stalled = true;
        StationLog::Write(
            QStringLiteral("Die Datenbank antwortet seit %1 ms nicht; der Auftrag wird aufgegeben.").arg(TDatabaseWorker::StallMs));
        emit statusChanged();
    });
    connect(m_worker, &TDatabaseWorker::recovered, this, [this] {
        m_stalled = false;
        emit statusChanged();
    });
}

void TGridLoader::UsePhotoStore(const QString &folder, qint64 limitBytes)
{
    // The same folder and limit keep the open store. Otherwise the supply lets go of the store
    // before reset destroys it.
    if (m_store && m_store->Folder() == folder && m_store->LimitBytes() == limitBytes)
        return;
    m_supply.UseStore(nullptr);
    m_store.reset();
    // A limit of zero or below turns the disk store off.
    if (limitBytes <= 0) {
        StationLog::Write(QStringLiteral("Fotospeicher ausgeschaltet; die Fotos kommen bei jedem Start vom Server."));
        return;
    }
    auto store = std::make_unique<TPhotoStore>(folder, limitBytes);
    if (!store->Open()) {
        StationLog::Write(
            QStringLiteral("Fotospeicher nicht benutzt: %1 Die Fotos kommen bei jedem Start vom Server.").arg(store->Error()));
        return;
    }
    // Used size shows one decimal, but the limit is divided in whole numbers: 1,500,000 bytes
    // shows as 1 MB.
    StationLog::Write(QStringLiteral("Fotospeicher %1: %2 Fotos, %3 von %4 MB.")
                          .arg(folder)
                          .arg(store->Count())
                          .arg(store->Bytes() / 1048576.0, 0, 'f', 1)
                          .arg(limitBytes / 1048576));
    m_store = std::move(store);
    m_supply.UseStore(m_store.get());
}

const TPhotoStore *TGridLoader::PhotoStore() const
{
    return m_store.get();
}

void TGridLoader::CancelAll()
{
    for (TCancellation &job : m_jobs)
        job.Cancel();
    m_jobs.clear();
    m_supply.CancelAll();
}

void TGridLoader::track(quint64 key, const TCancellation &job)
{
    // Never answered before Post returns: answers come back through the event loop.
    m_jobs.insert(key, job);
}

// ------------------------------------------------------------------ departments

void TGridLoader::LoadDepartments()
{
    // A second request while one runs is dropped rather than queued.
    if (m_departmentsInFlight || !m_worker)
        return;
    m_departmentsInFlight = true;
    const quint64 key = m_nextJob++;
    const TCancellation job = m_worker->Post(
        this,
        // Only what runs back on this thread touches the loader.
        [self = this, key](TMyConnection &connection) -> std::function<void()> {
            try {
                // Runs on the worker thread. Only values (the load, the failure) are captured into
                // the closure that goes back.
                const DepartmentLoad load = EmployeeQueries::LoadDepartments(connection);
                return [=] {
                    self->forget(key);
                    self->m_departmentsInFlight = false;
                    // Clearing this lets the same refusal be reported again if it comes back after
                    // a success.
                    self->m_departmentsRefused.clear();
                    self->m_departmentsLoaded = true;
                    emit self->departmentsLoaded(load.Names, load.RowCount);
                };
            } catch (const Exception &e) {
                const LoadFailure failure = failureOf(e);
                return [=] {
                    self->forget(key);
                    self->m_departmentsInFlight = false;
                    // An empty reason tells loadFailed that this was the department load: it picks
                    // m_departmentsRefused and leaves m_outage alone.
                    self->loadFailed(QString(), failure);
                };
            }
        },
        [this, key] {
            // A given-up department load only frees the flag, so a later LoadDepartments can try
            // again.
            forget(key);
            m_departmentsInFlight = false;
        });
    track(key, job);
}

// ------------------------------------------------------------------ the list

void TGridLoader::LoadGrid(const QString &department, bool userAction)
{
    // Stored before any early return, so followUp reloads the department asked for last.
    m_department = department;
    if (!m_worker)
        return;
    // Automatic reloads ask m_outage whether a retry is due; a person's press always tries.
    if (!userAction && !m_outage.MayTry(Clock::MonotonicMs())) {
        emit statusChanged();
        return;
    }
    if (m_gridInFlight) {
        // Any number of requests during a load become one follow-up, which is urgent if any of
        // them came from a person.
        m_gridAgain = true;
        m_gridAgainUrgent = m_gridAgainUrgent || userAction;
        return;
    }
    m_gridInFlight = true;
    const quint64 key = m_nextJob++;
    const TCancellation job = m_worker->Post(
        this,
        [self = this, key, department](TMyConnection &connection) -> std::function<void()> {
            try {
                // department is captured by value, so the answer names the department it was
                // loaded for even if m_department has moved on.
                const QList<EmployeeRow> rows = EmployeeQueries::LoadDepartment(connection, department);
                return [=] {
                    self->forget(key);
                    self->gridAnswered(department, rows);
                };
            } catch (const Exception &e) {
                const LoadFailure failure = failureOf(e);
                return [=] {
                    self->forget(key);
                    self->m_gridInFlight = false;
                    self->loadFailed(QStringLiteral("Keine Verbindung zur Datenbank"), failure);
                };
            }
        },
        [this, key] {
            forget(key);
            m_gridInFlight = false;
            loadFailed(kStalled, LoadFailure{QStringLiteral("EMyError"), kStalled});
        });
    track(key, job);
}

void TGridLoader::gridAnswered(const QString &department, const QList<EmployeeRow> &rows)
{
    // Cleared first, so the LoadGrid in followUp can post again.
    m_gridInFlight = false;
    if (m_outage.IsDown())
        StationLog::Write(QStringLiteral("Die Datenbank antwortet wieder."));
    m_outage.Succeeded();
    m_gridRefused.clear();
    // SetDepartment returns the ids no longer listed; their photos are dropped from the supply.
    for (int gone : m_roster->SetDepartment(department, rows))
        m_supply.Forget(gone);
    // Emitted after the roster holds the new rows, so listeners read them.
    emit gridLoaded(department);
    noteCacheFill();
    // Once a list load succeeds, the server is there, so a bar load that failed earlier is tried
    // again here.
    if (!m_departmentsLoaded)
        LoadDepartments();  // the bar could not be loaded while the server was away
    emit serverAnswered();
    emit statusChanged();
    // Last, after every signal for this answer has gone out.
    followUp(true);
}

void TGridLoader::noteCacheFill()
{
    if (!m_photos)
        return;
    CacheFill fill;
    fill.Photos = m_photos->Size();
    fill.DecodedBytes = m_photos->DecodedBytes();
    // The packed share is derived: with 35 MB in total and 24 MB decoded, it comes to 11 MB.
    fill.PackedBytes = m_photos->Bytes() - fill.DecodedBytes;
    fill.DecodedLimitBytes = m_photos->DecodedLimitBytes();
    // Without a store, StoreInUse stays false and the log line leaves the disk part out.
    if (m_store) {
        fill.StoreInUse = true;
        fill.StoreFiles = m_store->Count();
        fill.StoreBytes = m_store->Bytes();
        fill.StoreLimitBytes = m_store->LimitBytes();
    }
    if (const QString line = m_fillReport.Next(fill, Clock::MonotonicMs()); !line.isEmpty())
        StationLog::Write(line);
}

void TGridLoader::loadFailed(const QString &reason, const LoadFailure &failure)
{
    const QString logLine = QStringLiteral("Laden vom Datenbankserver fehlgeschlagen: %1: %2").arg(failure.ClassName, failure.Message);
    if (failure.Refused) {
        // The server is there and refuses the statement: the top-level error report with
        // its text, once (in the log too), not on every reload until somebody mends the
        // database.
        QString &reported = reason.isEmpty() ? m_departmentsRefused : m_gridRefused;
        // The same text is not shown again; a different text is shown and logged.
        if (reported != failure.Message) {
            reported = failure.Message;
            StationLog::Write(logLine);
            Dialogs::Queue(Dialogs::Kind::Error, failure.Message);
        }
    } else {
        StationLog::Write(logLine);
        // Only list failures count against the outage. The message goes along only for ETlsError.
        if (!reason.isEmpty())
            m_outage.Failed(reason, Clock::MonotonicMs(), failure.ClassName == QLatin1String("ETlsError") ? failure.Message : QString());
        // A server that is away shows in the status line and is tried again by itself;
        // only a login the server refuses needs a person, and gets the box (once).
        if (LoginRefused(failure.ErrorCode) && !m_loginRefusedShown) {
            m_loginRefusedShown = true;
            Dialogs::Queue(Dialogs::Kind::Message, QStringLiteral("Fehler beim verbinden mit der Datenbank!\r\n\r\n") + failure.ClassName
                                                       + QLatin1Char(':') + failure.Message);
        }
    }
    emit statusChanged();
    // After a failure, only a pending request that a person made runs now.
    followUp(false);
}

// A load asked for while one ran follows it; after a failure only a person's press does.
void TGridLoader::followUp(bool afterSuccess)
{
    // For example, two automatic requests during a failed load run nothing, while one press among
    // them runs a load at once.
    if (!m_gridAgain)
        return;
    const bool urgent = m_gridAgainUrgent;
    m_gridAgain = m_gridAgainUrgent = false;
    if (afterSuccess || urgent)
        LoadGrid(m_department, urgent);
}

// ------------------------------------------------------------------ photos

void TGridLoader::FetchPhotos(const QList<EmployeeRow> &rows, const QSize &size)
{
    // The supply decides which photos it still lacks and fetches them.
    m_supply.Bring(rows, size);
}

// ------------------------------------------------------------------ badge

void TGridLoader::FindBadge(quint64 serial, const QString &number)
{
    // While the server is known to be away the last lists answer at once, whatever they
    // know: a person at the door does not wait for a server that is not there.
    if (m_roster && (m_stalled || m_outage.IsDown())) {
        // false marks an answer from the last lists; BadgeMatch::Of makes an empty result
        // Unreachable rather than Unknown.
        emit badgeAnswered(serial, m_roster->EmployeesWithBadge(number), false);
        return;
    }
    if (!m_worker)
        return;
    const quint64 key = m_nextJob++;
    const TCancellation job = m_worker->Post(
        this,
        [self = this, key, serial, number](TMyConnection &connection) -> std::function<void()> {
            try {
                const QList<int> found = EmployeeQueries::FindBadge(connection, number);
                return [=] {
                    self->forget(key);
                    emit self->badgeAnswered(serial, found, true);
                };
            } catch (const Exception &e) {
                // The exception text is taken on the worker; only this string crosses back.
                const QString details = DescribeException(e);
                return [=] {
                    self->forget(key);
                    StationLog::Write(QStringLiteral("Ausweis nicht geprüft: %1").arg(details));
                    // A failed lookup falls back to the roster, again marked as not from the
                    // server.
                    emit self->badgeAnswered(serial, self->m_roster ? self->m_roster->EmployeesWithBadge(number) : QList<int>(), false);
                };
            }
        },
        [this, key, serial, number] {
            // A lookup the worker gives up answers the same way, so each posted read gets an
            // answer carrying its serial.
            forget(key);
            emit badgeAnswered(serial, m_roster ? m_roster->EmployeesWithBadge(number) : QList<int>(), false);
        });
    track(key, job);
}
