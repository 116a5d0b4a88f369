#pragma once
// The data flow of the main screen's grid, without a window: the four database jobs (the
// department list, a department's list, its photos, a badge number) run on the database
// worker and answer with typed signals. One load of the list and one of the departments
// at a time, photos in small jobs; while the server is away scheduled reloads wait for the
// outage monitor's next try; a statement the server refuses is reported once per text.
//
// The worker gives up a job that goes unanswered (its thread hangs); such a job, and one
// the loader cancelled, changes nothing here afterwards: no roster, no cache, no signal.

#include "employees/EmployeeRow.h"
#include "employees/PhotoSupply.h"
#include "kiosk/logic/CacheFillReport.h"
#include "kiosk/logic/OutageMonitor.h"
#include "platform/Cancellation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class TDatabaseWorker;
class TPhotoCache;
class TPhotoStore;
class TRoster;

// Why a load failed, as the worker's exception told it.
struct LoadFailure {
    QString ClassName;
    QString Message;
    // The server answered and refused the statement (a table, a column or a right is
    // missing), rather than being away: trying again later changes nothing by itself.
    bool Refused = false;
    int ErrorCode = 0;  // the server's or client's number, 0 when none
};

class TGridLoader : public QObject {
    Q_OBJECT
public:
    explicit TGridLoader(QObject *parent = nullptr);
    ~TGridLoader() override;

    void UseServices(TDatabaseWorker *worker, TRoster *roster, TPhotoCache *photos);
    // Keeps the photos between runs in this folder, up to limitBytes (0: not at all). The
    // folder stays in use until another one is asked for; a folder that cannot be used
    // (another station holds it, another user owns it) is named in the log, and the
    // photos come from the server only.
    void UsePhotoStore(const QString &folder, qint64 limitBytes);
    // The store in use; nullptr when there is none.
    const TPhotoStore *PhotoStore() const;

    // The departments of the bar; nothing while a load of them runs.
    void LoadDepartments();
    bool DepartmentsLoaded() const { return m_departmentsLoaded; }

    // The list of the department. A scheduled reload waits for the next try while the
    // server is away; a person's press (userAction) tries at once. Asked while a load
    // runs, the load follows once it has answered.
    void LoadGrid(const QString &department, bool userAction);
    bool GridLoading() const { return m_gridInFlight; }

    // Brings, at size, the photos of these rows that the cache lacks: from the store when
    // it holds their version, else from the server; those it keeps compressed are decoded.
    void FetchPhotos(const QList<EmployeeRow> &rows, const QSize &size);
    // Decodes ahead the photos of these rows that the cache keeps compressed (the pages
    // beside the one shown), so that paging there shows them at once; fetches nothing.
    void DecodeAhead(const QList<EmployeeRow> &rows) { m_supply.DecodeAhead(rows); }
    // Photos on their way or being decoded.
    bool PhotosInFlight() const { return m_supply.InFlight(); }
    // The pictures brought so far, by the way they came.
    const TPhotoSupply::Origins &PhotosBrought() const { return m_supply.Brought(); }
    // Blocks until the photos asked for have arrived (tests and the benchmarks).
    bool WaitForPhotos(int timeoutMs) { return m_supply.WaitUntilIdle(timeoutMs); }

    // Who carries this badge number: the server's answer, or the last lists while the
    // server is away or does not answer. Answers with badgeAnswered(serial, ...).
    void FindBadge(quint64 serial, const QString &number);

    const TOutageMonitor &Outage() const { return m_outage; }
    // True while the worker's last job went unanswered.
    bool Stalled() const { return m_stalled; }
    // A login the server refuses gets one box; true: it had it (or needs none).
    void SetLoginRefusedShown(bool shown) { m_loginRefusedShown = shown; }

    // Calls off every job of this loader that has not answered yet.
    void CancelAll();

signals:
    void departmentsLoaded(const QStringList &names, int rowCount);
    // The roster holds the department's new list.
    void gridLoaded(const QString &department);
    // Photos are in the cache now (decoded, or remembered as broken).
    void photosFetched();
    void badgeAnswered(quint64 serial, const QList<int> &found, bool fromServer);
    // The server answered a load of the list: what waits to be written may go in now.
    void serverAnswered();
    // What the status line says of the server may have changed.
    void statusChanged();

private:
    void gridAnswered(const QString &department, const QList<EmployeeRow> &rows);
    void loadFailed(const QString &reason, const LoadFailure &failure);
    void followUp(bool afterSuccess);
    // The caches' figures into the log, when they changed (CacheFillReport).
    void noteCacheFill();
    // Keeps a posted job's cancellation until it has answered or was given up.
    void track(quint64 key, const TCancellation &job);
    void forget(quint64 key) { m_jobs.remove(key); }

    TDatabaseWorker *m_worker = nullptr;
    TRoster *m_roster = nullptr;
    TPhotoCache *m_photos = nullptr;
    std::unique_ptr<TPhotoStore> m_store;  // before the supply, which uses it until it goes
    TPhotoSupply m_supply;
    TOutageMonitor m_outage;
    TCacheFillReport m_fillReport;
    QString m_department;  // of the latest LoadGrid
    bool m_departmentsLoaded = false;
    bool m_departmentsInFlight = false;
    QString m_departmentsRefused;  // the refusal reported for the department list, until it loads
    QString m_gridRefused;         // the refusal reported for the list, until it loads
    bool m_gridInFlight = false;
    bool m_gridAgain = false;  // another load was asked for while one ran
    bool m_gridAgainUrgent = false;
    bool m_loginRefusedShown = false;
    bool m_stalled = false;
    QHash<quint64, TCancellation> m_jobs;  // not answered yet
    quint64 m_nextJob = 1;
};
