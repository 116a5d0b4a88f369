/*
 * Measures how a fleet of stations starting with empty photo stores fills its first grid page
 * against the cluster. RunColdStart seeds departments, then for each station count runs one pass
 * with photos only and one with small pictures made beforehand. Each pass is run by runOnce, which
 * builds one ColdStation per station and starts them all on one clock. It pumps the event loop
 * until every station is full, reads cluster and process counters before and after, and checks
 * where each picture came from. tableRow turns each pass into a Markdown row printed at the end.
 */
#include "bench/FleetColdStart.h"

#include "bench/BenchEmployees.h"
#include "bench/CameraPhoto.h"
#include "bench/FleetCluster.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "employees/SmallPicture.h"
#include "employees/SmallPictureQueries.h"
#include "kiosk/logic/GridLoader.h"
#include "platform/Exceptions.h"
#include "tools/common/DirectSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const QSize kSlot(178, 222);  // a slot of a 1920 x 1080 screen
constexpr int kPage = 24;     // slots of the first page
constexpr int kReloadMs = 5000;
// 64 MiB, the size limit given to each station's photo store.
constexpr qint64 kStoreLimitBytes = 64 * 1024 * 1024;
// 15 minutes (900000 ms) for all stations of one pass to become full.
constexpr int kRunTimeoutMs = 15 * 60 * 1000;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // RUSAGE_SELF covers every thread of this process, so the stations' worker threads are
    // included. Seconds and microseconds of user and system time are added apart: 1 s + 500000 µs
    // and 0 s + 250000 µs give 1.75 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank with rounding on a sorted copy. For five values, p = 0.5 picks index 2 (0.5 × 4
    // + 0.5 = 2.5) and p = 0.99 picks index 4, the maximum. An empty list gives 0.
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

bool runEvents(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // done is checked before the timeout on each round, so a condition met late still counts.
    // Events are handled for at most 20 ms, then the thread sleeps 1 ms.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// One door switched on: the grid's loader with an empty store, its list asked for at once
// and again every five seconds as the main screen does, the first page's pictures brought
// after each answer, until every slot of that page has its picture.
class ColdStation : public QObject {
public:
    ColdStation(const ConnectionSettings &settings, const QString &department, const QString &storeFolder) : m_department(department)
    {
        // The worker, roster and cache are members, so the loader's services live as long as the
        // station.
        m_worker.SetSettings(settings);
        m_loader.UseServices(&m_worker, &m_roster, &m_photos);
        QDir().mkpath(storeFolder);
        // The store folder is readable and writable only by its owner.
        QFile::setPermissions(storeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_loader.UsePhotoStore(storeFolder, kStoreLimitBytes);
        connect(&m_loader, &TGridLoader::gridLoaded, this, [this](const QString &name) {
            // Only the first kPage rows of the department are fetched, and check runs at once in
            // case the cache already holds them all.
            m_page = m_roster.Department(name).mid(0, kPage);
            m_loader.FetchPhotos(m_page, kSlot);
            check();
        });
        connect(&m_loader, &TGridLoader::photosFetched, this, [this] { check(); });
        connect(&m_worker, &TDatabaseWorker::stalled, this, [this] { ++m_stalls; });
        m_reload.setInterval(kReloadMs);
        // After the first LoadGrid in Start, the list is asked for again every kReloadMs until the
        // station is full.
        connect(&m_reload, &QTimer::timeout, this, [this] { m_loader.LoadGrid(m_department, false); });
    }

    bool StoreInUse() const { return m_loader.PhotoStore() != nullptr; }
    void Start(const QElapsedTimer *clock)
    {
        m_clock = clock;
        m_loader.LoadGrid(m_department, true);
        m_reload.start();
    }
    bool Full() const { return m_fullMs >= 0; }
    double FullMs() const { return m_fullMs; }
    int Stalls() const { return m_stalls; }
    const TPhotoSupply::Origins &Brought() const { return m_loader.PhotosBrought(); }

private:
    // Full: every slot of the first page holds the decoded picture of the version listed.
    void check()
    {
        // A page shorter than kPage never counts as full, so a department with fewer employees
        // would run into the timeout.
        if (Full() || m_page.size() < kPage)
            return;
        for (const EmployeeRow &row : std::as_const(m_page)) {
            const TPhotoCache::Entry *entry = m_photos.Peek(row.Id);
            // A picture still being decoded, one of an older version, or one at another size keeps
            // the station from being full.
            if (!entry || entry->Image.isNull() || entry->Version != row.PhotoVersion || entry->Size != kSlot)
                return;
        }
        // The time is taken on the clock shared by all stations of the pass, so it counts from the
        // common start.
        m_fullMs = double(m_clock->nsecsElapsed()) / 1e6;
        m_reload.stop();
    }

    QString m_department;
    TDatabaseWorker m_worker;
    TRoster m_roster;
    TPhotoCache m_photos;
    TGridLoader m_loader;
    QTimer m_reload;
    QList<EmployeeRow> m_page;
    const QElapsedTimer *m_clock = nullptr;
    // -1 means not yet full, which Full tests.
    double m_fullMs = -1;
    int m_stalls = 0;
};

struct ColdRun {
    QString Way;
    int Stations = 0;
    std::vector<double> FullMs;
    double LastMs = 0;
    qint64 BytesSent = 0;
    double ClusterCpuSeconds = 0;
    double StationsCpuSeconds = 0;
    TPhotoSupply::Origins Brought;  // all stations together
    int Stalls = 0;
};

ColdRun runOnce(const QString &way, int count, bool smallPictures, const FleetCluster &cluster,
                const std::vector<BenchDepartment> &departments)
{
    ColdRun run;
    run.Way = way;
    run.Stations = count;
    QTemporaryDir stores;
    std::vector<std::unique_ptr<ColdStation>> stations;
    for (int i = 0; i < count; ++i)
        stations.push_back(std::make_unique<ColdStation>(cluster.StationSettings(), departments.at(size_t(i) % departments.size()).Name,
                                                         stores.filePath(QStringLiteral("station-%1").arg(i))));
    // Stores are checked before the clock starts, so a station that could not open its store fails
    // the pass at once.
    if (!std::all_of(stations.begin(), stations.end(), [](const auto &s) { return s->StoreInUse(); }))
        throw std::runtime_error("a station's empty photo store could not be opened");

    std::fprintf(stderr, "%s, %d Stationen: Kaltstart ...\n", qPrintable(way), count);
    // Counters are read before the clock starts, so the first reading is not timed.
    const ClusterCounts before = cluster.Read();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    for (auto &s : stations)
        s->Start(&clock);
    // A line every ten seconds while it runs: how many are full, what the cluster sent.
    qint64 nextNoteMs = 10000;
    const bool allFull = runEvents(
        [&] {
            if (clock.elapsed() >= nextNoteMs) {
                nextNoteMs += 10000;
                // Every ten seconds one progress line shows how many stations are full and the
                // megabytes sent since the start.
                const auto full = std::count_if(stations.begin(), stations.end(), [](const auto &s) { return s->Full(); });
                std::fprintf(stderr, "  %lld s: %d von %d Stationen voll, %.0f MB gesendet\n", clock.elapsed() / 1000, int(full), count,
                             double(cluster.Read().BytesSent - before.BytesSent) / 1048576.0);
            }
            return std::all_of(stations.begin(), stations.end(), [](const auto &s) { return s->Full(); });
        },
        kRunTimeoutMs);
    // LastMs is the time until the last station was full, or the timeout if not all were.
    run.LastMs = double(clock.nsecsElapsed()) / 1e6;
    const ClusterCounts after = cluster.Read();
    run.StationsCpuSeconds = processCpuSeconds() - cpuBefore;
    run.ClusterCpuSeconds = after.CpuSeconds - before.CpuSeconds;
    run.BytesSent = after.BytesSent - before.BytesSent;
    int full = 0;
    // Results are gathered before the timeout check, so the error can say how many stations were
    // full.
    for (const auto &s : stations) {
        if (s->Full()) {
            ++full;
            run.FullMs.push_back(s->FullMs());
        }
        run.Brought.Store += s->Brought().Store;
        run.Brought.SmallPicture += s->Brought().SmallPicture;
        run.Brought.Photo += s->Brought().Photo;
        run.Stalls += s->Stalls();
    }
    if (!allFull)
        throw std::runtime_error(QStringLiteral("%1 x %2: only %3 stations had their full grid after %4 minutes")
                                     .arg(way)
                                     .arg(count)
                                     .arg(full)
                                     .arg(kRunTimeoutMs / 60000)
                                     .toStdString());
    // The way each picture came: an empty store gives nothing; with small pictures of every
    // photo's version not one photo may have been taken, without them every picture is one.
    for (size_t i = 0; i < stations.size(); ++i) {
        const TPhotoSupply::Origins &b = stations[i]->Brought();
        // Each station must bring exactly kPage pictures, all in the way the pass expects.
        const bool rightWay =
            b.Store == 0 && (smallPictures ? b.SmallPicture == kPage && b.Photo == 0 : b.SmallPicture == 0 && b.Photo == kPage);
        if (!rightWay)
            throw std::runtime_error(QStringLiteral("%1 x %2: station %3 brought %4 from the store, %5 small pictures, %6 photos")
                                         .arg(way)
                                         .arg(count)
                                         .arg(i)
                                         .arg(b.Store)
                                         .arg(b.SmallPicture)
                                         .arg(b.Photo)
                                         .toStdString());
    }
    // Stations go before the temporary stores are removed on return.
    stations.clear();  // waits for the stores' writes
    // The event loop runs for another 500 ms so that queued events are handled before the next
    // pass.
    runEvents([] { return false; }, 500);
    return run;
}

// The small pictures of every photo, as the writers make them (SmallPicture::Make and
// their statement); a photo shared by several employees is decoded once.
void makeSmallPictures(const FleetCluster &cluster)
{
    QSqlDatabase admin = cluster.Admin(1);
    QList<QPair<int, QString>> photos;
    // Every employee with a photo is listed, together with the photo's MD5, which serves as its
    // version.
    QSqlQuery list = ExecDirect(admin, QStringLiteral("SELECT MITARBEITER_ID, FOTO_MD5 FROM MITARBEITER WHERE FOTO_MD5 IS NOT NULL"));
    while (list.next())
        photos << qMakePair(list.value(0).toInt(), list.value(1).toString());
    QHash<QString, QByteArray> made;
    for (const auto &[id, version] : std::as_const(photos)) {
        // Employees sharing a photo version reuse the picture already made.
        if (made.contains(version))
            continue;
        QSqlQuery photo = ExecDirect(admin, QStringLiteral("SELECT FOTO FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {id});
        // A missing row or an empty result from SmallPicture::Make stops the benchmark.
        const QByteArray picture = photo.next() ? SmallPicture::Make(photo.value(0).toByteArray()) : QByteArray();
        if (picture.isEmpty())
            throw std::runtime_error(QStringLiteral("no small picture of employee %1's photo").arg(id).toStdString());
        made.insert(version, picture);
    }
    TDatabaseWorker writer;
    writer.SetSettings(cluster.AdminSettings());
    QObject context;
    // Writes are posted in chunks of kPage employees: 120 photos make 5 jobs.
    for (qsizetype start = 0; start < photos.size(); start += kPage) {
        const QList<QPair<int, QString>> chunk = photos.mid(start, kPage);
        // A failed chunk is only reported. The count below then finds the missing pictures.
        writer.Post(&context, [chunk, made](TMyConnection &connection) -> std::function<void()> {
            try {
                for (const auto &[id, version] : chunk)
                    SmallPictureQueries::Write(connection, id, version, made.value(version));
            } catch (const Exception &e) {
                std::fprintf(stderr, "Vorschaubilder nicht geschrieben: %s\n", qPrintable(DescribeException(e)));
            }
            return {};
        });
    }
    if (!writer.WaitForIdle(300000))
        throw std::runtime_error("the small pictures were not written within 5 minutes");
    // Only small pictures whose MD5 matches the current photo are counted, and they must equal the
    // number of employees with a photo.
    QSqlQuery count = ExecDirect(admin, QStringLiteral("SELECT COUNT(*) FROM MITARBEITER M JOIN MITARBEITER_VORSCHAUBILD V ON "
                                                       "V.MITARBEITER_ID = M.MITARBEITER_ID AND V.FOTO_MD5 = M.FOTO_MD5"));
    if (!count.next() || count.value(0).toInt() != photos.size())
        throw std::runtime_error(
            QStringLiteral("%1 of %2 small pictures written").arg(count.value(0).toInt()).arg(photos.size()).toStdString());
}

QString tableRow(const ColdRun &r)
{
    // This gives nine columns matching the header RunColdStart prints. KB per station divides the
    // bytes sent by the number of stations.
    return QStringLiteral("| %1 | %2 | %3 / %4 / %5 | %6 | %7 (%8) | %9 / %10 / %11 | %12 | %13 | %14 |")
        .arg(r.Stations)
        .arg(r.Way)
        .arg(percentile(r.FullMs, 0.5), 0, 'f', 0)
        .arg(percentile(r.FullMs, 0.99), 0, 'f', 0)
        .arg(percentile(r.FullMs, 1.0), 0, 'f', 0)
        .arg(r.LastMs, 0, 'f', 0)
        .arg(double(r.BytesSent) / 1048576.0, 0, 'f', 1)
        .arg(double(r.BytesSent) / 1024.0 / r.Stations, 0, 'f', 0)
        .arg(r.Brought.SmallPicture)
        .arg(r.Brought.Photo)
        .arg(r.Brought.Store)
        .arg(r.ClusterCpuSeconds, 0, 'f', 1)
        .arg(r.StationsCpuSeconds, 0, 'f', 1)
        .arg(r.Stalls);
}

}  // namespace

void RunColdStart(const FleetCluster &cluster, const ColdStartOptions &options)
{
    QSqlDatabase admin = cluster.Admin(1);
    const QSize photoSize = CameraPhotoSize(options.Megapixels);
    std::fprintf(stderr, "Testdaten: %d Abteilungen zu %d Mitarbeitern mit %.1f-MP-Fotos (%dx%d) ...\n", options.Departments, kPage,
                 options.Megapixels, photoSize.width(), photoSize.height());
    std::vector<BenchDepartment> departments;
    qint64 photoBytes = 0;
    for (int d = 0; d < options.Departments; ++d) {
        // Departments are named with a two-digit number, such as "Kaltstart 01", and each gets
        // kPage employees.
        departments.push_back(SeedBenchDepartment(admin, QStringLiteral("Kaltstart %1").arg(d + 1, 2, 10, QLatin1Char('0')), kPage,
                                                  photoSize, options.DistinctPhotos));
        photoBytes += departments.back().PhotoBytes;
    }

    std::vector<ColdRun> runs;
    for (int count : options.Stations) {
        if (options.PhotosOnly) {
            // Removing all small pictures makes stations fetch full photos. This pass runs first,
            // because the small-picture pass below writes them again.
            ExecDirect(admin, QStringLiteral("DELETE FROM MITARBEITER_VORSCHAUBILD"));
            runs.push_back(runOnce(QStringLiteral("photos only"), count, false, cluster, departments));
            std::fprintf(stderr, "%s\n", qPrintable(tableRow(runs.back())));
        }
        if (options.SmallPictures) {
            std::fprintf(stderr, "Vorschaubilder machen ...\n");
            // Small pictures are made again for each station count, after the photos-only pass
            // removed them.
            makeSmallPictures(cluster);
            runs.push_back(runOnce(QStringLiteral("small pictures"), count, true, cluster, departments));
            std::fprintf(stderr, "%s\n", qPrintable(tableRow(runs.back())));
        }
    }

    std::printf(
        "\nCold start of the fleet against three Galera nodes and HAProxy on this machine%s (%d cores; load average %s): every "
        "station switched on at once with an empty photo store, until each shows the %d pictures of its department's first page "
        "(slot %dx%d). %d departments of %d employees, %.1f MP camera photos (%dx%d, %.2f MB on average), the stations spread over "
        "the departments in turn\n\n",
        cluster.Tls() ? " with TLS everywhere" : "", QThread::idealThreadCount(),
        [] {
            QFile f(QStringLiteral("/proc/loadavg"));
            // The text is static, so the pointer returned stays valid while printf uses it. It
            // holds the first 14 bytes of /proc/loadavg, or "?" if the file can't be read.
            static QByteArray text;
            text = f.open(QIODevice::ReadOnly) ? f.readAll().left(14) : QByteArray("?");
            return text.constData();
        }(),
        kPage, kSlot.width(), kSlot.height(), options.Departments, kPage, options.Megapixels, photoSize.width(), photoSize.height(),
        double(photoBytes) / double(options.Departments * kPage) / 1048576.0);
    std::printf(
        "| stations | pictures from | full grid per station p50 / p99 / max ms | until the last ms | MB sent by the cluster (KB per "
        "station) | small pictures / photos / from the store | cluster CPU s | stations' CPU s | stalled jobs |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const ColdRun &r : runs)
        std::printf("%s\n", qPrintable(tableRow(r)));
    std::fflush(stdout);
}
