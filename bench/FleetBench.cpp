// The fleet: N stations made of the station's own logic (no windows) against the Galera
// test bed behind HAProxy (scripts/cluster), each as a door of a site runs it: the grid's
// reload of its department every five seconds with the photos of the first page by
// version, a verdict every few seconds (journal on the disk, then written by the worker),
// a badge now and then; meanwhile somewhere a photo changes every few seconds. Beside
// them, in the same run, naive stations that fetch every column, photos included, on
// every reload (the way of old, without photo versions).
//
// For each N: p50 and p99 of the reload (asked for until the list is in) and of a
// verdict's commit (recorded until the worker has it in the database), the cluster's CPU
// per station (its three nodes and HAProxy, from /proc), the bytes the cluster sent and
// received per station and minute (the nodes' status counters), and what one station
// costs on its own PC. Every station must have reloaded and every verdict been written,
// or the run ends with an error.
//
//   fleet_simulation --env CLUSTER/connection.env [--stations 10,50,200] [--seconds 120]
//               [--naive 10] [--departments 20]
//   fleet_simulation --env CLUSTER/connection.env --cold-start [--stations 10,200]
//               [--megapixels 3] [--departments 20] [--way photos|small|both]
//               all stations switched on at once with empty photo stores, without and
//               with the server's small pictures (FleetColdStart)
//
// scripts/bench fleet starts the cluster, runs this and stops it again; scripts/bench
// fleet --tls does so with the cluster's TLS (scripts/cluster --tls), the stations then
// verify the nodes' certificates.

#include "bench/BenchEmployees.h"
#include "bench/CameraPhoto.h"
#include "bench/FleetCluster.h"
#include "bench/FleetColdStart.h"
#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/ServerAddressFile.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "kiosk/logic/GridLoader.h"
#include "measurement/logic/VerdictWriter.h"
#include "tools/common/DirectSql.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

const QSize kSlot(178, 222);  // a slot of a 1920 x 1080 screen
constexpr int kReloadMs = 5000;
constexpr int kEmployeesPerDepartment = 24;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ------------------------------------------------------------------ the stations

struct Latencies {
    std::vector<double> ReloadMs;
    std::vector<double> CommitMs;
    int Badges = 0;
    int PhotoFetches = 0;  // photo jobs that brought photos
    int WriteWaits = 0;    // writes that did not go through at once (the verdicts waited in the journal)
    int Lost = 0;          // verdicts refused for good or kept nowhere
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One door: the grid's loader, the verdict writer and the timers of the main screen and of
// the people at the door.
class Station : public QObject {
public:
    Station(int number, const ConnectionSettings &settings, const BenchDepartment &department, const QString &journalFolder,
            Latencies *latencies)
        : m_department(department),
          m_latencies(latencies),
          m_random(quint32(number) * 7919u + 17u),
          m_verdicts(&m_worker, QDir(journalFolder).filePath(QStringLiteral("journal-%1.txt").arg(number)))
    {
        m_worker.SetSettings(settings);
        m_loader.UseServices(&m_worker, &m_roster, &m_photos);
        connect(&m_loader, &TGridLoader::gridLoaded, this, [this](const QString &name) {
            if (m_reloadStarted.isValid() && m_measuring)
                m_latencies->ReloadMs.push_back(double(m_reloadStarted.nsecsElapsed()) / 1e6);
            m_reloadStarted.invalidate();
            ++m_reloads;
            const QList<EmployeeRow> rows = m_roster.Department(name);
            m_loader.FetchPhotos(rows.mid(0, kEmployeesPerDepartment), kSlot);
        });
        connect(&m_loader, &TGridLoader::photosFetched, this, [this] {
            if (m_measuring)
                ++m_latencies->PhotoFetches;
        });
        connect(&m_loader, &TGridLoader::badgeAnswered, this, [this] {
            if (m_measuring)
                ++m_latencies->Badges;
        });
        connect(&m_verdicts, &TVerdictWriter::waiting, this, [this] {
            if (m_measuring)
                ++m_latencies->WriteWaits;
        });
        connect(&m_verdicts, &TVerdictWriter::setAside, this,
                [this](const QStringList &identities) { m_latencies->Lost += int(identities.size()); });
        connect(&m_verdicts, &TVerdictWriter::notRecorded, this, [this] { ++m_latencies->Lost; });
        connect(&m_verdicts, &TVerdictWriter::written, this, [this](const QStringList &identities) {
            for (const QString &identity : identities) {
                const auto it = m_verdictStarted.find(identity);
                if (it == m_verdictStarted.end())
                    continue;
                if (it->second.second)
                    m_latencies->CommitMs.push_back(double(it->second.first.nsecsElapsed()) / 1e6);
                m_verdictStarted.erase(it);
            }
        });

        m_reloadTimer.setInterval(kReloadMs);
        connect(&m_reloadTimer, &QTimer::timeout, this, [this] { reload(); });
        m_verdictTimer.setSingleShot(true);
        connect(&m_verdictTimer, &QTimer::timeout, this, [this] { verdict(); });
        m_badgeTimer.setSingleShot(true);
        connect(&m_badgeTimer, &QTimer::timeout, this, [this] { badge(); });
    }

    // Starts within the first five seconds, like doors switched on one after the other.
    void Start()
    {
        QTimer::singleShot(int(m_random.bounded(kReloadMs)), this, [this] {
            reload();
            m_reloadTimer.start();
            m_verdictTimer.start(nextVerdictMs());
            m_badgeTimer.start(nextBadgeMs());
        });
    }
    void Stop()
    {
        m_reloadTimer.stop();
        m_verdictTimer.stop();
        m_badgeTimer.stop();
    }
    void SetMeasuring(bool measuring) { m_measuring = measuring; }

    bool Ready() const { return m_reloads > 0 && !m_loader.PhotosInFlight() && m_photos.Size() > 0; }
    bool Idle() const { return m_worker.Pending() == 0 && !m_loader.PhotosInFlight() && m_verdicts.PendingCount() == 0; }
    int Reloads() const { return m_reloads; }
    int Waiting() const { return int(m_verdictStarted.size()); }
    int Pending() const { return m_verdicts.PendingCount(); }

private:
    int nextVerdictMs() { return 5000 + int(m_random.bounded(10000)); }  // every 10 s on average
    int nextBadgeMs() { return 20000 + int(m_random.bounded(20000)); }   // every 30 s on average

    void reload()
    {
        if (!m_loader.GridLoading())
            m_reloadStarted.start();
        m_loader.LoadGrid(m_department.Name, false);
    }
    void verdict()
    {
        const int id = m_department.Ids.at(int(m_random.bounded(quint32(m_department.Ids.size()))));
        MeasurementVerdict v;
        v.Mitarbeiter_ID = QString::number(id);
        v.Name = QStringLiteral("login%1").arg(id);
        v.Measurement.bMesswert_OK = m_random.bounded(10u) < 8;
        v.Measurement.sWert_Schuh_L = QStringLiteral(" 1.2E6");
        v.Measurement.sWert_Schuh_R = v.Measurement.bMesswert_OK ? QStringLiteral(" 8.5E5") : QStringLiteral(" OVR");
        v.Measurement.sWert_Armband = QStringLiteral(" 3.3E6");
        v.Measurement.sMessung_Fehlercode = v.Measurement.bMesswert_OK ? QString() : QStringLiteral(" 32");
        QElapsedTimer started;
        started.start();
        const TVerdictWriter::Recorded recorded = m_verdicts.Record(v);
        m_verdictStarted.emplace(recorded.Stamped.Kennung, std::make_pair(started, m_measuring));
        m_verdictTimer.start(nextVerdictMs());
    }
    void badge()
    {
        m_loader.FindBadge(++m_badgeSerial, QStringLiteral("%1").arg(m_department.Ids.first()));
        m_badgeTimer.start(nextBadgeMs());
    }

    BenchDepartment m_department;
    Latencies *m_latencies;
    QRandomGenerator m_random;
    TDatabaseWorker m_worker;
    TRoster m_roster;
    TPhotoCache m_photos;
    TGridLoader m_loader;
    TVerdictWriter m_verdicts;
    QTimer m_reloadTimer, m_verdictTimer, m_badgeTimer;
    QElapsedTimer m_reloadStarted;
    std::map<QString, std::pair<QElapsedTimer, bool>> m_verdictStarted;  // identity -> recorded at, while measuring
    int m_reloads = 0;
    quint64 m_badgeSerial = 0;
    bool m_measuring = false;
};

// The way of old: every column of the list, the photos included, on every reload.
class NaiveStation : public QObject {
public:
    NaiveStation(int number, const ConnectionSettings &settings, const BenchDepartment &department, Latencies *latencies)
        : m_department(department), m_latencies(latencies), m_random(quint32(number) * 104729u + 3u)
    {
        m_worker.SetSettings(settings);
        m_timer.setInterval(kReloadMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { reload(); });
    }
    void Start()
    {
        QTimer::singleShot(int(m_random.bounded(kReloadMs)), this, [this] {
            reload();
            m_timer.start();
        });
    }
    void Stop() { m_timer.stop(); }
    void SetMeasuring(bool measuring) { m_measuring = measuring; }
    bool Ready() const { return m_reloads > 0; }
    bool Idle() const { return m_worker.Pending() == 0; }
    int Reloads() const { return m_reloads; }

private:
    void reload()
    {
        if (m_worker.Pending() > 0)
            return;  // the last one has not answered yet
        QElapsedTimer started;
        started.start();
        const bool measuring = m_measuring;
        m_worker.Post(
            this, [self = this, department = m_department.Name, started, measuring](TMyConnection &connection) -> std::function<void()> {
                TMyQuery q(&connection);
                q.SQL.SetText(QStringLiteral(
                    "SELECT * FROM MITARBEITER INNER JOIN (KONTAKTDATEN, VORGABEN_ABTEILUNG) ON MITARBEITER.KONTAKTDATEN_ID = "
                    "KONTAKTDATEN.KONTAKTDATEN_ID AND MITARBEITER.ABTEILUNG_ID = VORGABEN_ABTEILUNG.ABTEILUNG_ID AND MITARBEITER.INAKTIV = "
                    "\"N\" AND MITARBEITER.ESD_MESSUNG = \"J\" AND VORGABEN_ABTEILUNG.ABTEILUNG = :Abteilung AND MITARBEITER_ID > \"1\" "
                    "ORDER BY NACHNAME"));
                q.ParamByName(QStringLiteral("Abteilung")).SetAsString(department);
                q.Open();
                int rows = 0;
                for (q.First(); !q.Eof(); q.Next())
                    rows += q.FieldByName(QStringLiteral("FOTO")).AsBytes().isEmpty() ? 0 : 1;
                return [self, started, measuring, rows] {
                    if (measuring && rows > 0)
                        self->m_latencies->ReloadMs.push_back(double(started.nsecsElapsed()) / 1e6);
                    ++self->m_reloads;
                };
            });
    }

    BenchDepartment m_department;
    Latencies *m_latencies;
    QRandomGenerator m_random;
    TDatabaseWorker m_worker;
    QTimer m_timer;
    int m_reloads = 0;
    bool m_measuring = false;
};

// ------------------------------------------------------------------ one run

struct RunResult {
    QString Kind;
    int Stations = 0;
    double Seconds = 0;
    Latencies Measured;
    double ClusterCpuPerStation = 0;  // share of one core
    double ClientCpuPerStation = 0;   // share of one core
    double SentKBPerStationMinute = 0;
    double ReceivedKBPerStationMinute = 0;
    int Reloads = 0;
};

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "FEHLER: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

bool runEvents(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A photo changes somewhere every few seconds: the stations of its department fetch it
// once. The two photos it takes turns with wait in a table of their own.
class PhotoChanges : public QObject {
public:
    PhotoChanges(const FleetCluster &cluster, const std::vector<BenchDepartment> &departments) : m_departments(departments)
    {
        m_worker.SetSettings(cluster.AdminSettings());
        m_timer.setInterval(3000);
        connect(&m_timer, &QTimer::timeout, this, [this] { change(); });
    }
    static void Prepare(QSqlDatabase admin)
    {
        ExecDirect(admin, QStringLiteral("DROP TABLE IF EXISTS FLOTTE_FOTOS"));
        ExecDirect(admin, QStringLiteral("CREATE TABLE FLOTTE_FOTOS (NR INT PRIMARY KEY, FOTO LONGBLOB NOT NULL) ENGINE=InnoDB"));
        for (int i = 0; i < 2; ++i)
            ExecDirect(admin, QStringLiteral("INSERT INTO FLOTTE_FOTOS (NR, FOTO) VALUES (?, ?)"),
                       {i, CameraPhoto(CameraPhotoSize(0.3), 101 + i)});
    }
    void Start() { m_timer.start(); }
    void Stop()
    {
        m_timer.stop();
        m_worker.WaitForIdle(60000);
    }

private:
    void change()
    {
        const BenchDepartment &d = m_departments.at(size_t(QRandomGenerator::global()->bounded(int(m_departments.size()))));
        const int id = d.Ids.at(QRandomGenerator::global()->bounded(int(d.Ids.size())));
        const int nr = m_changed++ % 2;
        m_worker.Post(this, [id, nr](TMyConnection &connection) -> std::function<void()> {
            TMyQuery q(&connection);
            q.SQL.SetText(
                QStringLiteral("UPDATE MITARBEITER SET FOTO = (SELECT FOTO FROM FLOTTE_FOTOS WHERE NR = :Nr) "
                               "WHERE MITARBEITER_ID = :Id"));
            q.ParamByName(QStringLiteral("Nr")).SetAsString(QString::number(nr));
            q.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(id));
            q.ExecSQL();
            return {};
        });
    }

    const std::vector<BenchDepartment> &m_departments;
    TDatabaseWorker m_worker;
    QTimer m_timer;
    int m_changed = 0;
};

template <typename S>
RunResult runFleet(const QString &kind, int count, int seconds, const FleetCluster &cluster,
                   const std::vector<BenchDepartment> &departments)
{
    RunResult result;
    result.Kind = kind;
    result.Stations = count;
    QTemporaryDir journals;
    std::vector<std::unique_ptr<S>> stations;
    for (int i = 0; i < count; ++i) {
        const BenchDepartment &d = departments.at(size_t(i) % departments.size());
        if constexpr (std::is_same_v<S, Station>)
            stations.push_back(std::make_unique<S>(i, cluster.StationSettings(), d, journals.path(), &result.Measured));
        else
            stations.push_back(std::make_unique<S>(i, cluster.StationSettings(), d, &result.Measured));
    }
    std::fprintf(stderr, "%s, %d Stationen: Start ...\n", qPrintable(kind), count);
    for (auto &s : stations)
        s->Start();
    // Warm-up: every station has its list and its first page's photos.
    if (!runEvents([&] { return std::all_of(stations.begin(), stations.end(), [](const auto &s) { return s->Ready(); }); }, 600000))
        fail(QStringLiteral("%1 x %2: not every station loaded within 10 minutes").arg(kind).arg(count));
    runEvents([] { return false; }, 2000);

    PhotoChanges changes(cluster, departments);
    if constexpr (std::is_same_v<S, Station>)
        changes.Start();
    for (auto &s : stations)
        s->SetMeasuring(true);
    const ClusterCounts before = cluster.Read();
    const double cpuBefore = processCpuSeconds();
    int reloadsBefore = 0;
    for (auto &s : stations)
        reloadsBefore += s->Reloads();
    QElapsedTimer window;
    window.start();
    std::fprintf(stderr, "%s, %d Stationen: %d s Messung ...\n", qPrintable(kind), count, seconds);
    runEvents([&] { return window.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
    result.Seconds = double(window.elapsed()) / 1000.0;
    const ClusterCounts after = cluster.Read();
    const double cpuAfter = processCpuSeconds();
    for (auto &s : stations) {
        s->SetMeasuring(false);
        result.Reloads += s->Reloads();
    }
    result.Reloads -= reloadsBefore;
    changes.Stop();
    for (auto &s : stations)
        s->Stop();
    // What was asked for during the window is answered, every verdict written.
    if (!runEvents([&] { return std::all_of(stations.begin(), stations.end(), [](const auto &s) { return s->Idle(); }); }, 300000))
        fail(QStringLiteral("%1 x %2: the stations did not come to rest (verdicts not written?)").arg(kind).arg(count));
    if constexpr (std::is_same_v<S, Station>) {
        // A write given up while the server was slow learns on its next try (within the
        // writer's longest pause) that its verdicts went in.
        runEvents([&] { return std::all_of(stations.begin(), stations.end(), [](const auto &s) { return s->Waiting() == 0; }); },
                  3 * TVerdictWriter::LongestPauseMs);
        if (result.Measured.Lost > 0)
            fail(QStringLiteral("%1 x %2: %3 verdicts refused or lost").arg(kind).arg(count).arg(result.Measured.Lost));
        for (auto &s : stations) {
            if (s->Waiting() > 0 || s->Pending() > 0)
                fail(QStringLiteral("%1 x %2: a station still waits for %3 verdicts").arg(kind).arg(count).arg(s->Waiting()));
        }
    }

    const double minutes = result.Seconds / 60.0;
    result.ClusterCpuPerStation = (after.CpuSeconds - before.CpuSeconds) / result.Seconds / count;
    result.ClientCpuPerStation = (cpuAfter - cpuBefore) / result.Seconds / count;
    result.SentKBPerStationMinute = double(after.BytesSent - before.BytesSent) / 1024.0 / count / minutes;
    result.ReceivedKBPerStationMinute = double(after.BytesReceived - before.BytesReceived) / 1024.0 / count / minutes;
    // Every station reloaded about every five seconds.
    const double expected = count * result.Seconds * 1000.0 / kReloadMs;
    if (result.Reloads < expected * 0.8)
        std::fprintf(stderr, "WARNUNG: %s x %d: %d Neuladungen statt etwa %.0f – die Stationen kommen nicht nach\n", qPrintable(kind),
                     count, result.Reloads, expected);
    stations.clear();
    runEvents([] { return false; }, 1000);
    return result;
}

// One row of the table at the end.
QString tableRow(const RunResult &r)
{
    const auto ms = [](const std::vector<double> &v) {
        return v.empty() ? QStringLiteral("–")
                         : QStringLiteral("%1 / %2").arg(percentile(v, 0.5), 0, 'f', 1).arg(percentile(v, 0.99), 0, 'f', 1);
    };
    return QStringLiteral("| %1%2 | %3 | %4 | %5 (%6) | %7 | %8 % of a core | %9 / %10 | %11 % of a core |")
        .arg(r.Stations)
        .arg(r.Kind == QLatin1String("naiv") ? QStringLiteral(" naive") : QString())
        .arg(r.Reloads / r.Seconds, 0, 'f', 1)
        .arg(ms(r.Measured.ReloadMs))
        .arg(r.Measured.CommitMs.size())
        .arg(r.Measured.WriteWaits)
        .arg(ms(r.Measured.CommitMs))
        .arg(100.0 * r.ClusterCpuPerStation, 0, 'f', 2)
        .arg(r.SentKBPerStationMinute, 0, 'f', 1)
        .arg(r.ReceivedKBPerStationMinute, 0, 'f', 1)
        .arg(100.0 * r.ClientCpuPerStation, 0, 'f', 2);
}

}  // namespace

int main(int argc, char **argv)
{
    // The photo decoder needs Qt's GUI part (no display).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption envOption(QStringLiteral("env"), QStringLiteral("connection.env des Clusters (scripts/cluster)"),
                                       QStringLiteral("datei"));
    const QCommandLineOption stationsOption(QStringLiteral("stations"), QStringLiteral("Stationszahlen, z. B. 10,50,200"),
                                            QStringLiteral("liste"), QStringLiteral("10,50,200"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Messdauer je Stationszahl"), QStringLiteral("s"),
                                           QStringLiteral("120"));
    const QCommandLineOption naiveOption(QStringLiteral("naive"), QStringLiteral("naive Stationen zum Vergleich (0: keine)"),
                                         QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption departmentsOption(QStringLiteral("departments"), QStringLiteral("Abteilungen zu je 24 Mitarbeitern"),
                                               QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption coldStartOption(QStringLiteral("cold-start"),
                                             QStringLiteral("alle Stationen starten zugleich mit leerem Fotospeicher, "
                                                            "ohne und mit Vorschaubildern"));
    const QCommandLineOption megapixelsOption(QStringLiteral("megapixels"), QStringLiteral("Fotogröße beim Kaltstart"),
                                              QStringLiteral("mp"), QStringLiteral("3"));
    const QCommandLineOption wayOption(QStringLiteral("way"),
                                       QStringLiteral("Kaltstart nur ohne (photos) oder nur mit Vorschaubildern (small); "
                                                      "sonst beides nebeneinander"),
                                       QStringLiteral("weg"), QStringLiteral("both"));
    parser.addOptions(
        {envOption, stationsOption, secondsOption, naiveOption, departmentsOption, coldStartOption, megapixelsOption, wayOption});
    parser.process(app);
    if (!parser.isSet(envOption))
        fail(QStringLiteral("--env fehlt (connection.env von scripts/cluster)"));

    // Hundreds of workers, each with its own connection and threads.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    try {
        const FleetCluster cluster(parser.value(envOption));
        QSqlDatabase admin = cluster.Admin(1);
        ExecDirect(admin, QStringLiteral("SET GLOBAL max_connections = 1000"));
        for (int n = 2; n <= 3; ++n)
            ExecDirect(cluster.Admin(n), QStringLiteral("SET GLOBAL max_connections = 1000"));
        if (parser.isSet(coldStartOption)) {
            ColdStartOptions options;
            for (const QString &n : parser.value(stationsOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
                options.Stations << n.toInt();
            options.Megapixels = parser.value(megapixelsOption).toDouble();
            options.Departments = parser.value(departmentsOption).toInt();
            options.PhotosOnly = parser.value(wayOption) != QLatin1String("small");
            options.SmallPictures = parser.value(wayOption) != QLatin1String("photos");
            RunColdStart(cluster, options);
            return 0;
        }
        std::vector<BenchDepartment> departments;
        const int departmentCount = parser.value(departmentsOption).toInt();
        std::fprintf(stderr, "Testdaten: %d Abteilungen zu %d Mitarbeitern mit 0,3-MP-Fotos ...\n", departmentCount,
                     kEmployeesPerDepartment);
        for (int d = 0; d < departmentCount; ++d)
            departments.push_back(SeedBenchDepartment(admin, QStringLiteral("Flotte %1").arg(d + 1, 2, 10, QLatin1Char('0')),
                                                      kEmployeesPerDepartment, CameraPhotoSize(0.3), 4));
        PhotoChanges::Prepare(admin);
        // Badge numbers: each department's first employee carries its id.
        for (const BenchDepartment &d : departments)
            ExecDirect(admin, QStringLiteral("UPDATE MITARBEITER SET PERSONALNUMMER = ? WHERE MITARBEITER_ID = ?"),
                       {QString::number(d.Ids.first()), d.Ids.first()});

        std::vector<RunResult> results;
        const int seconds = parser.value(secondsOption).toInt();
        if (const int naive = parser.value(naiveOption).toInt(); naive > 0) {
            results.push_back(runFleet<NaiveStation>(QStringLiteral("naiv"), naive, seconds, cluster, departments));
            std::fprintf(stderr, "%s\n", qPrintable(tableRow(results.back())));
        }
        for (const QString &n : parser.value(stationsOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            results.push_back(runFleet<Station>(QStringLiteral("Station"), n.toInt(), seconds, cluster, departments));
            std::fprintf(stderr, "%s\n", qPrintable(tableRow(results.back())));
        }

        std::printf(
            "\nFleet against three Galera nodes and HAProxy on this machine%s (%d cores; load average %s), %d s per run, "
            "%d departments of %d employees (0.3 MP photos), a reload every 5 s, a verdict every 10 s and a badge every "
            "30 s per station on average, a photo changed every 3 s\n\n",
            cluster.Tls() ? " with TLS everywhere (stations verified, replication encrypted)" : "", QThread::idealThreadCount(),
            [] {
                QFile f(QStringLiteral("/proc/loadavg"));
                static QByteArray text;
                text = f.open(QIODevice::ReadOnly) ? f.readAll().left(14) : QByteArray("?");
                return text.constData();
            }(),
            seconds, departmentCount, kEmployeesPerDepartment);
        std::printf(
            "| stations | reloads/s | reload p50 / p99 ms | verdicts (writes that waited) | commit p50 / p99 ms | cluster CPU per station "
            "| "
            "KB per station and minute (sent / received) | station's own CPU |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (const RunResult &r : results)
            std::printf("%s\n", qPrintable(tableRow(r)));
        std::fflush(stdout);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
