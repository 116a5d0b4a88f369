// The web overview as its users meet it: the real schwellwacht-auswertung process over
// HTTP, with 1000 employees and 10^6 measurements in one year. Side by side in one run:
//
// - Heute: latency (median, p99) alone, and while a one-year CSV export and 50 parallel
//   Heute loads run; beside it the naive way, one thread that answers one request after
//   the other (Heute behind the export, in process, as the service used to work);
// - the one-year CSV: rows per second and the service's memory while it runs, streamed by
//   the service, against building the whole file in memory first (the naive way);
// - page 1 and page 20,000 of the year's log, the deep page by its link (position) and by
//   counting its way there (OFFSET, the naive way).
//
// Every answer is checked (status, content, row count), so nothing is timed that did not
// happen.

#include "auswertung/AuswertungApp.h"
#include "auswertung/queries/LogFilter.h"
#include "auswertung/queries/ReaderConnection.h"
#include "bench/AuswertungBenchData.h"
#include "bench/ServiceHttp.h"
#include "db/MyConnection.h"
#include "platform/PasswordHash.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Every full CSV is checked against Rows + 1 lines, the extra line being the header.
constexpr int Employees = 1000;
constexpr int Rows = 1000000;
constexpr int ParallelHeute = 50;
// The service's ini stores only this password's hash. Login sends it in plain text.
const QString Password = QStringLiteral("bench-passwort-1");

// These are created by seed and startService before any benchmark runs, and deleted at the end of
// main. Every benchmark reads them.
TestDatabase *g_db = nullptr;
QTemporaryDir *g_folder = nullptr;
QProcess *g_service = nullptr;
quint16 g_port = 0;
QByteArray g_cookie;
QString g_from;  // first day of the year, dd.MM.yyyy

using ServiceHttp::Answer;

// Sends the session cookie on every request. The form content type is added only when there is a
// body. The CSV requests pass keep = 0 and check only the status and the line count.
Answer request(const QByteArray &method, const QByteArray &path, const QByteArray &body = {}, qsizetype keep = 1 << 20)
{
    ServiceHttp::Headers headers{{"Cookie", g_cookie}};
    if (!body.isEmpty())
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    return ServiceHttp::Request(g_port, method, path, headers, body, keep);
}

qint64 residentKb(qint64 pid)
{
    return ServiceHttp::ResidentKb(pid);
}

template <typename Work>
qint64 peakWhile(qint64 pid, Work work)
{
    return ServiceHttp::PeakWhile(pid, work);
}

double percentile(const std::vector<double> &values, double p)
{
    return ServiceHttp::Percentile(values, p);
}

// 1,000,000 rows at 2,740 a day reach back 999,999 DIV 2740 = 364 days. Rows 0..999 of today fall
// on employees 2..1001, one each.
void seed()
{
    g_db = new TestDatabase(QStringLiteral("ausw_last"));
    const TestDatabase &db = *g_db;
    // One year up to today: 2,740 verdicts a day, so today every employee has one.
    SeedAuswertungData(db, Employees, Rows, 2740);
    // Refreshes the table statistics after the bulk insert, so the service's queries are planned
    // on the real row counts.
    db.Exec(QStringLiteral("ANALYZE TABLE ESD_MESSWERTE_SCHUHE"));
    // The oldest row's day in dd.MM.yyyy format. yearQuery sends it as von, so the CSV and the log
    // cover every seeded row.
    g_from = db.Scalar(QStringLiteral("SELECT DATE_FORMAT(MIN(ZEITSTEMPEL), '%d.%m.%Y') FROM ESD_MESSWERTE_SCHUHE")).toString();
}

// Builds the read-only account the service connects with. The password carries the process id, so
// every run uses its own.
AuswertungSettings settings()
{
    const ServerAddress server = TestDatabase::Server();
    AuswertungSettings s;
    s.database.Server = server.host;
    s.database.Port = server.port;
    s.database.Database = g_db->Name();
    s.database.Username = QStringLiteral("ausw_last_leser");
    s.database.Password = QStringLiteral("lesen-") + QString::number(getpid());
    return s;
}

// Gives the reader account SELECT on the benchmark database only, then writes the service's ini
// with a free port, the database login and the user bench. It starts the service and polls the
// login every 100 ms, up to 100 times (about 10 s). Returns true only once a 303 answer has
// delivered a non-empty session cookie.
bool startService()
{
    const AuswertungSettings s = settings();
    g_db->Exec(
        QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(s.database.Username, s.database.Password));
    g_db->Exec(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'127.0.0.1'").arg(s.database.Database, s.database.Username));
    g_folder = new QTemporaryDir;
    const QString file = g_folder->filePath(QStringLiteral("Auswertung.ini"));
    g_port = ServiceHttp::FreePort();
    QFile ini(file);
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QStringLiteral("[Dienst]\nAdresse=127.0.0.1\nPort=%1\nVerbindungenJeAdresse=0\n[Datenbank]\nServer=%2\nPort=%3\n"
                             "Datenbank=%4\nBenutzer=%5\nPasswort=%6\n[Benutzer]\nbench=%7\n")
                  .arg(g_port)
                  .arg(s.database.Server)
                  .arg(s.database.Port)
                  .arg(s.database.Database, s.database.Username, s.database.Password, QString::fromLatin1(PasswordHash::Hash(Password)))
                  .toUtf8());
    ini.close();
    // The ini holds the database password in plain text, so only the owner may read it.
    ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The environment variable wins. Without it, the binary is taken from the build tree's bin
    // folder.
    const QString bin = qEnvironmentVariable("SCHWELLWACHT_BIN_DIR", QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin"));
    g_service = new QProcess;
    // The service's error output appears in the benchmark's own stderr.
    g_service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    g_service->start(QDir(bin).filePath(QStringLiteral("schwellwacht-auswertung")), {QStringLiteral("--einstellungen"), file});
    if (!g_service->waitForStarted())
        return false;
    for (int i = 0; i < 100; ++i) {
        const Answer login = ServiceHttp::Login(g_port, "bench", Password.toUtf8());
        // A successful login answers with a 303 redirect. Any other answer, including a refused
        // connection while the service starts, means waiting and trying again.
        if (login.status == 303) {
            g_cookie = ServiceHttp::SessionCookie(login);
            return !g_cookie.isEmpty();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A Heute page counts as right only if it contains this fragment, which names all 1000 seeded
// employees.
const QByteArray HeuteExpect = "von 1000 bestanden</p>";

bool heuteRight(const Answer &a)
{
    return a.status == 200 && a.body.contains(HeuteExpect);
}

// Percentile 1.0 is the slowest request. Every counter is reported in milliseconds.
void reportLatencies(benchmark::State &state, const std::vector<double> &seconds)
{
    state.counters["median_ms"] = percentile(seconds, 0.5) * 1000;
    state.counters["p99_ms"] = percentile(seconds, 0.99) * 1000;
    state.counters["max_ms"] = percentile(seconds, 1.0) * 1000;
}

QByteArray yearQuery()
{
    return "von=" + g_from.toLatin1();
}

// One GET / per iteration. The first wrong answer ends the benchmark, so error pages are never
// timed.
void BM_Heute_Alone(benchmark::State &state)
{
    std::vector<double> seconds;
    for (auto _ : state) {
        const Answer a = request("GET", "/");
        if (!heuteRight(a)) {
            state.SkipWithError("Heute falsch");
            return;
        }
        seconds.push_back(a.seconds);
    }
    reportLatencies(state, seconds);
}

// Fifty threads load Heute and one thread exports the year, each in a loop until stop is set. Only
// the main thread's Heute requests are timed.
void BM_Heute_DuringExportAnd50Loads(benchmark::State &state)
{
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, loads{0};
    std::vector<std::thread> load;
    for (int i = 0; i < ParallelHeute; ++i)
        load.emplace_back([&] {
            while (!stop) {
                if (!heuteRight(request("GET", "/")))
                    ++wrong;
                ++loads;
            }
        });
    std::atomic<int> exports{0};
    std::thread exporter([&] {
        while (!stop) {
            const Answer csv = request("GET", "/messungen.csv?" + yearQuery(), {}, 0);
            if (csv.status != 200 || csv.lines != Rows + 1)
                ++wrong;
            ++exports;
        }
    });
    // Gives the load threads and the export half a second to get going before the first timed
    // request.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> seconds;
    for (auto _ : state) {
        const Answer a = request("GET", "/");
        if (!heuteRight(a))
            ++wrong;
        seconds.push_back(a.seconds);
    }
    // All threads are joined before the counters are read. A wrong answer from any thread, timed
    // or not, marks the whole run.
    stop = true;
    exporter.join();
    for (std::thread &t : load)
        t.join();
    if (wrong > 0)
        state.SkipWithError("falsche Antworten unter Last");
    reportLatencies(state, seconds);
    state.counters["parallel_loads"] = double(loads.load());
    state.counters["exports_started"] = double(exports.load());
}

// The naive way: one thread answers one request after the other, so a Heute asked for
// while the export runs waits until the export is done.
void BM_Heute_BehindExportOnOneThread_Naive(benchmark::State &state)
{
    // Runs the service's application in process, on one connection. Each iteration asks for the
    // year's CSV and then for Heute, one after the other.
    TMyConnection connection;
    ReaderConnection::Configure(settings(), connection);
    AuswertungApp app(settings());
    const QByteArray cookie = QByteArray(AuswertungApp::CookieName) + '=' + app.OpenSession(QStringLiteral("bench"));
    const auto make = [&](const QString &path, const QByteArray &query) {
        WebRequest r;
        r.path = path;
        r.query = query;
        r.headers.append({"Cookie", cookie});
        return r;
    };
    std::vector<double> seconds;
    for (auto _ : state) {
        // The clock starts before the export, so the time recorded is how long a Heute asked at
        // that moment waits.
        const Clock::time_point asked = Clock::now();
        const WebResponse csv = app.Handle(make(QStringLiteral("/messungen.csv"), yearQuery()), &connection);
        // Counts CRLF line ends. A complete file has Rows + 1 of them, one per row plus the
        // header.
        const qint64 lines = csv.WholeBody().count("\r\n");
        const WebResponse heute = app.Handle(make(QStringLiteral("/"), {}), &connection);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
        if (lines != Rows + 1 || !heute.body.contains(HeuteExpect)) {
            state.SkipWithError("falsche Antworten");
            return;
        }
    }
    reportLatencies(state, seconds);
}

// Samples the service process's resident memory while each CSV downloads. Growth is the peak minus
// the resident size before the first iteration.
void BM_CsvYear_Streamed(benchmark::State &state)
{
    const qint64 pid = g_service->processId();
    qint64 rows = 0, peak = 0;
    const qint64 before = residentKb(pid);
    for (auto _ : state) {
        Answer csv;
        peak = std::max(peak, peakWhile(pid, [&] { csv = request("GET", "/messungen.csv?" + yearQuery(), {}, 0); }));
        if (csv.status != 200 || csv.lines != Rows + 1) {
            state.SkipWithError("CSV unvollständig");
            return;
        }
        rows += csv.lines - 1;
    }
    // kIsRate divides the total row count by the elapsed time, giving rows per second.
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["service_peak_MiB"] = double(peak) / 1024.0;
    state.counters["service_growth_MiB"] = double(peak - before) / 1024.0;
}

// The naive way: the whole file made in memory before a byte goes out.
void BM_CsvYear_InMemory_Naive(benchmark::State &state)
{
    // The application runs inside the benchmark process, so here the memory measured is this
    // process's own.
    TMyConnection connection;
    ReaderConnection::Configure(settings(), connection);
    AuswertungApp app(settings());
    WebRequest r;
    r.path = QStringLiteral("/messungen.csv");
    r.query = yearQuery();
    r.headers.append({"Cookie", QByteArray(AuswertungApp::CookieName) + '=' + app.OpenSession(QStringLiteral("bench"))});
    qint64 rows = 0, peak = 0;
    const qint64 before = residentKb(getpid());
    for (auto _ : state) {
        QByteArray whole;
        // The chunks come through the same statements; only the file is held whole.
        peak = std::max(peak, peakWhile(getpid(), [&] { whole = app.Handle(r, &connection).WholeBody(); }));
        const qint64 lines = whole.count("\r\n");
        if (lines != Rows + 1) {
            state.SkipWithError("CSV unvollständig");
            return;
        }
        rows += lines - 1;
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["process_growth_MiB"] = double(peak - before) / 1024.0;
}

// The link "Weiter" of page 19,999 names the last row of that page.
QByteArray positionBeforePage(int page)
{
    // Page p starts after (p - 1) * 50 rows in newest-first order. The row at offset (p - 1) * 50
    // - 1 is therefore the last one before it. For page 20000 that is offset 999,949. The value
    // returned is the row's timestamp digits, a dash and its MESSUNG_ID.
    const QVariant id = g_db->Scalar(QStringLiteral("SELECT CONCAT(DATE_FORMAT(ZEITSTEMPEL, '%Y%m%d%H%i%s'), '-', MESSUNG_ID) FROM "
                                                    "ESD_MESSWERTE_SCHUHE ORDER BY ZEITSTEMPEL DESC, MESSUNG_ID DESC LIMIT 1 OFFSET ?"),
                                     {(page - 1) * 50 - 1});
    return id.toString().toLatin1();
}

// Accepts a page only if the status is 200, the page number text is present and exactly 50 table
// rows are shown. 20000 pages is 1,000,000 rows / 50.
void logPage(benchmark::State &state, const QByteArray &query, const QByteArray &expect)
{
    std::vector<double> seconds;
    for (auto _ : state) {
        const Answer a = request("GET", "/messungen?" + yearQuery() + query);
        if (a.status != 200 || !a.body.contains(expect) || a.body.count("<tr class=") != 50) {
            state.SkipWithError("falsche Seite");
            return;
        }
        seconds.push_back(a.seconds);
    }
    reportLatencies(state, seconds);
}

void BM_LogPage1(benchmark::State &state)
{
    logPage(state, {}, "<span>Seite 1 von 20000</span>");
}

void BM_LogPage20000_ByPosition(benchmark::State &state)
{
    logPage(state, "&seite=20000&nach=" + positionBeforePage(20000), "<span>Seite 20000 von 20000</span>");
}

void BM_LogPage19999_ByOffset_Naive(benchmark::State &state)
{
    logPage(state, "&seite=19999", "<span>Seite 19999 von 20000</span>");
}

// The iterations are fixed so the slow runs stay bounded. Real time is used because most of the
// work happens in the service process and in other threads, which the CPU time of this thread
// would miss.
BENCHMARK(BM_Heute_Alone)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_Heute_DuringExportAnd50Loads)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_Heute_BehindExportOnOneThread_Naive)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CsvYear_Streamed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CsvYear_InMemory_Naive)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LogPage1)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_LogPage20000_ByPosition)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_LogPage19999_ByOffset_Naive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

// The Qt application must exist before seeding and starting the service. If the service never
// accepts the login, no benchmark runs.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Clock::time_point started = Clock::now();
    seed();
    fprintf(stderr, "Testdaten: %d Mitarbeiter, %d Messungen in einem Jahr (ab %s) in %.1f s\n", Employees, Rows, qPrintable(g_from),
            std::chrono::duration<double>(Clock::now() - started).count());
    if (!startService()) {
        fprintf(stderr, "schwellwacht-auswertung startet nicht\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // Afterwards the service gets up to ten seconds to exit. The reader account is then dropped
    // and the globals are freed.
    g_service->terminate();
    g_service->waitForFinished(10000);
    g_db->Exec(QStringLiteral("DROP USER IF EXISTS 'ausw_last_leser'@'127.0.0.1'"));
    delete g_service;
    delete g_folder;
    delete g_db;
    return 0;
}
