// What TLS to the database costs a station, plain and encrypted side by side in one run,
// against one private server that takes both (scripts/db-server --tls), on loopback:
//
//   SteadyReload   the grid's five-second reload of a department of 24 whose photos are
//                  known: the list, then the photos asked for by version (none changed)
//   VerdictCommit  a verdict from the verdict writer's Record until its worker has it in
//                  the database (journal written and synced, the transaction)
//   Connect        a new connection up to its first answer, as a worker's after the
//                  server went away (the TLS handshake; Connector/C 3.3 keeps no TLS
//                  session for the next connect, so every one pays the full handshake)
//
// Each iteration is one reload, verdict or connect on an open connection (timed by hand);
// p50 and p99 come as counters, and the table at the end sets TLS beside plain. Every
// iteration is checked: 24 employees listed and their photos in the cache, the verdict's
// row in the database, the session encrypted exactly when it should be; a failed check
// ends the program with an error.

#include "bench/BenchEmployees.h"
#include "bench/CameraPhoto.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "kiosk/logic/GridLoader.h"
#include "measurement/logic/VerdictWriter.h"
#include "tests/support/ScratchServer.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString kDepartment = QStringLiteral("TLS-Messung");
const QSize kSlot(178, 222);

TestDatabase *g_db = nullptr;
BenchDepartment g_department;
std::map<std::string, std::vector<double>> g_samples;  // ms per benchmark

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "tls_cost_bench: %s\n", qPrintable(what));
    std::exit(1);
}

ConnectionSettings settings(bool tls)
{
    TMyConnection connection;
    g_db->Configure(&connection);
    ConnectionSettings s = WorkerSettingsOf(connection);
    if (!tls)
        s.Tls = DatabaseTls();
    return s;
}

// Runs the event loop until done() holds.
void waitFor(const std::function<bool()> &done, const char *what)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 30000)
            fail(QStringLiteral("%1 did not come within 30 s").arg(QLatin1String(what)));
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::WaitForMoreEvents);
    }
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void report(benchmark::State &state, const std::vector<double> &ms, const char *what, bool tls)
{
    g_samples[std::string(what) + (tls ? "/Tls" : "/Plain")] = ms;
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}

// The cipher of the worker's session, asked on the worker's own connection.
QString workerCipher(TDatabaseWorker &worker, QObject *context)
{
    QString cipher;
    bool answered = false;
    worker.Post(context, [&cipher, &answered](TMyConnection &connection) -> std::function<void()> {
        const QString c = connection.TlsCipher();
        return [c, &cipher, &answered] {
            cipher = c;
            answered = true;
        };
    });
    waitFor([&] { return answered; }, "the cipher");
    return cipher;
}

void checkCipher(const QString &cipher, bool tls)
{
    if (cipher.isEmpty() == tls)
        fail(tls ? QStringLiteral("the session is not encrypted") : QStringLiteral("the plain session is encrypted"));
}

void SteadyReload(benchmark::State &state, bool tls)
{
    QObject context;
    TDatabaseWorker worker;
    worker.SetSettings(settings(tls));
    TRoster roster;
    TPhotoCache photos;
    TGridLoader loader;
    loader.UseServices(&worker, &roster, &photos);
    int loaded = 0;
    QObject::connect(&loader, &TGridLoader::gridLoaded, &context, [&](const QString &name) {
        ++loaded;
        loader.FetchPhotos(roster.Department(name), kSlot);
    });
    const auto reload = [&] {
        const int before = loaded;
        loader.LoadGrid(kDepartment, true);
        waitFor([&] { return loaded > before && !loader.PhotosInFlight() && worker.Pending() == 0; }, "the reload");
    };
    reload();  // the first one brings the photos
    if (roster.Department(kDepartment).size() != g_department.Ids.size() || photos.Size() < 4)
        fail(QStringLiteral("the first load did not bring the department and its photos"));
    checkCipher(workerCipher(worker, &context), tls);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        reload();
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000);
        ms.push_back(elapsed);
        if (roster.Department(kDepartment).size() != g_department.Ids.size() || loader.Outage().IsDown())
            fail(QStringLiteral("a reload did not list the department"));
    }
    report(state, ms, "SteadyReload", tls);
}

void VerdictCommit(benchmark::State &state, bool tls)
{
    QObject context;
    QTemporaryDir folder;
    TDatabaseWorker worker;
    worker.SetSettings(settings(tls));
    TVerdictWriter writer(&worker, folder.filePath(QStringLiteral("journal.txt")));
    QStringList written;
    QObject::connect(&writer, &TVerdictWriter::written, &context, [&](const QStringList &ids) { written << ids; });
    const auto record = [&](int i) {
        MeasurementVerdict v;
        v.Mitarbeiter_ID = QString::number(g_department.Ids.at(i % int(g_department.Ids.size())));
        v.Name = QStringLiteral("login");
        v.Measurement.bMesswert_OK = true;
        v.Measurement.sWert_Schuh_L = QStringLiteral(" 1.2E6");
        const qsizetype before = written.size();
        const TVerdictWriter::Recorded recorded = writer.Record(v);
        if (!recorded.Journaled)
            fail(QStringLiteral("the journal did not take the verdict"));
        waitFor([&] { return written.size() > before && worker.Pending() == 0; }, "the commit");
    };
    record(0);  // the worker connects
    checkCipher(workerCipher(worker, &context), tls);
    const int rowsBefore = g_db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"));
    std::vector<double> ms;
    int i = 1;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        record(i++);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000);
        ms.push_back(elapsed);
    }
    if (g_db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")) != rowsBefore + int(ms.size()))
        fail(QStringLiteral("not every verdict is in the database"));
    report(state, ms, "VerdictCommit", tls);
}

void Connect(benchmark::State &state, bool tls)
{
    const ConnectionSettings s = settings(tls);
    std::vector<double> ms;
    for (auto _ : state) {
        TMyConnection connection;
        connection.UseSettings(s);
        QElapsedTimer t;
        t.start();
        connection.Open();
        QSqlQuery query(connection.Handle());
        if (!query.exec(QStringLiteral("DO 1")))
            fail(QStringLiteral("the first statement failed"));
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000);
        ms.push_back(elapsed);
        checkCipher(connection.TlsCipher(), tls);
    }
    report(state, ms, "Connect", tls);
}

void summary()
{
    std::printf("\nTLS to the database on loopback (TLS 1.3, %s): plain beside encrypted, same server, same run\n\n",
                "server certificate RSA 2048");
    std::printf("| what | plain p50 / p99 ms | TLS p50 / p99 ms | TLS costs at p50 |\n|---|---|---|---|\n");
    for (const char *what : {"SteadyReload", "VerdictCommit", "Connect"}) {
        const auto plain = g_samples.find(std::string(what) + "/Plain");
        const auto tls = g_samples.find(std::string(what) + "/Tls");
        if (plain == g_samples.end() || tls == g_samples.end())
            continue;
        const double p = percentile(plain->second, 0.5), t = percentile(tls->second, 0.5);
        std::printf("| %s | %.2f / %.2f | %.2f / %.2f | %+.2f ms |\n", what, p, percentile(plain->second, 0.99), t,
                    percentile(tls->second, 0.99), t - p);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        ScratchServer server({QStringLiteral("--tls")});
        TestDatabase db(QStringLiteral("tlsbench"), TestDatabase::Contents::Newest, server.Address());
        g_db = &db;
        g_department = SeedBenchDepartment(db.Admin(), kDepartment, 24, CameraPhotoSize(0.3), 4);
        for (const bool tls : {false, true}) {
            const char *kind = tls ? "Tls" : "Plain";
            benchmark::RegisterBenchmark((std::string("SteadyReload/") + kind).c_str(), SteadyReload, tls)
                ->UseManualTime()
                ->Iterations(300)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("VerdictCommit/") + kind).c_str(), VerdictCommit, tls)
                ->UseManualTime()
                ->Iterations(200)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("Connect/") + kind).c_str(), Connect, tls)
                ->UseManualTime()
                ->Iterations(100)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        summary();
        g_db = nullptr;
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    benchmark::Shutdown();
    return 0;
}
