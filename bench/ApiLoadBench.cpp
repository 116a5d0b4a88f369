// The JSON API as a turnstile system and an MES meet it: the real schwellwacht-auswertung
// process over HTTP, 1000 employees with badge numbers and 10^6 verdicts in one year.
// Side by side in one run:
//
// - status: 20 clients ask together 200 times a second (each every 100 ms, spread over
//   the interval) for a random badge number, while a one-year CSV export runs again and
//   again; latency from the moment a request was due (p50, p99; goal p99 < 20 ms). Beside
//   it the naive way: the same statement on a copy of the verdicts without their indexes;
// - messungen: following all 10^6 verdicts with the cursor, 5000 a request (rows/s; the
//   service's memory at the start and at its peak). Beside it the naive way: pages by
//   OFFSET, timed deep in the table.
//
// Every answer is checked (status, content, row count, order), so nothing is timed that
// did not happen.

#include "auswertung/queries/PersonStatus.h"
#include "auswertung/queries/ReadQuery.h"
#include "auswertung/queries/ReaderConnection.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "bench/AuswertungBenchData.h"
#include "bench/ServiceHttp.h"
#include "db/MyConnection.h"
#include "platform/PasswordHash.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using ServiceHttp::Answer;

// The workload. Each of the 20 clients sends 150 status requests over 15 s, and each feed page
// asks for 5000 rows.
constexpr int Employees = 1000;
constexpr int Rows = 1000000;
constexpr int Clients = 20;
constexpr int PerClientIntervalMs = 100;  // 20 clients × 10 a second = 200 a second
constexpr int StatusSeconds = 15;
constexpr int FeedLimit = 5000;
const QString NaiveTable = QStringLiteral("ESD_MESSWERTE_OHNE_INDEX");
const QString Password = QStringLiteral("bench-passwort-1");
// Sent as the bearer token; seed stores only its SHA-256 in hex.
const QByteArray Key = "swk_bench-schluessel-nur-fuer-den-lauf-0123456789";

// Set up by seed and startService before any benchmark runs, used by all of them, and freed at the
// end of main.
TestDatabase *g_db = nullptr;
QTemporaryDir *g_folder = nullptr;
QProcess *g_service = nullptr;
quint16 g_port = 0;
QByteArray g_cookie;
QString g_from;

// Zero-pads to ten digits (42 becomes "0000000042"), which matches the LPAD applied to
// PERSONALNUMMER in seed.
QByteArray badge(int employee)
{
    return QByteArray::number(employee).rightJustified(10, '0');
}

void seed()
{
    g_db = new TestDatabase(QStringLiteral("api_last"));
    const TestDatabase &db = *g_db;
    SeedAuswertungData(db, Employees, Rows, 2740);
    db.Exec(QStringLiteral("UPDATE MITARBEITER SET PERSONALNUMMER = LPAD(MITARBEITER_ID, 10, '0')"));
    // The copy keeps the columns and the key. Only the third index is dropped with IF EXISTS, so
    // the first two must be there.
    db.Exec(QStringLiteral("CREATE TABLE %1 LIKE ESD_MESSWERTE_SCHUHE").arg(NaiveTable));
    db.Exec(QStringLiteral("ALTER TABLE %1 DROP INDEX IX_MESSWERTE_MITARBEITER, DROP INDEX IX_MESSWERTE_ZEIT, "
                           "DROP INDEX IF EXISTS IX_MESSWERTE_ZEIT_ERGEBNIS")
                .arg(NaiveTable));
    // The rows are copied after the indexes are gone, so the copy builds no secondary index.
    db.Exec(QStringLiteral("INSERT INTO %1 SELECT * FROM ESD_MESSWERTE_SCHUHE").arg(NaiveTable));
    // Refreshes the statistics so that the planner judges both tables on their real contents.
    db.Exec(QStringLiteral("ANALYZE TABLE ESD_MESSWERTE_SCHUHE, MITARBEITER, %1").arg(NaiveTable));
    // 1000000 requests a minute leaves the load of 200 a second (12000 a minute) far below the
    // key's limit.
    db.Exec(QStringLiteral("INSERT INTO API_SCHLUESSEL (NAME, PRUEFWERT, RECHTE, ANFRAGEN_JE_MINUTE, ANGELEGT_AM, ANGELEGT_VON) "
                           "VALUES ('Bench', ?, 'status:lesen messungen:lesen', 1000000, NOW(), 'bench')"),
            {QString::fromLatin1(QCryptographicHash::hash(Key, QCryptographicHash::Sha256).toHex())});
    // The first day with a verdict, in the dd.mm.yyyy form used as von= of the CSV export, so each
    // export covers every row.
    g_from = db.Scalar(QStringLiteral("SELECT DATE_FORMAT(MIN(ZEITSTEMPEL), '%d.%m.%Y') FROM ESD_MESSWERTE_SCHUHE")).toString();
}

AuswertungSettings settings()
{
    const ServerAddress server = TestDatabase::Server();
    AuswertungSettings s;
    s.database.Server = server.host;
    s.database.Port = server.port;
    s.database.Database = g_db->Name();
    s.database.Username = QStringLiteral("api_last_leser");
    // The pid makes the password differ from one benchmark process to the next.
    s.database.Password = QStringLiteral("lesen-") + QString::number(getpid());
    return s;
}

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
    // The user bench logs in with Password, whose hash is written here. The web session's cookie
    // serves the CSV export, and Key serves the API.
    ini.write(QStringLiteral("[Dienst]\nAdresse=127.0.0.1\nPort=%1\nVerbindungenJeAdresse=0\n[Datenbank]\nServer=%2\nPort=%3\n"
                             "Datenbank=%4\nBenutzer=%5\nPasswort=%6\n[API]\nNachlaufSekunden=1\n[Benutzer]\nbench=%7\n")
                  .arg(g_port)
                  .arg(s.database.Server)
                  .arg(s.database.Port)
                  .arg(s.database.Database, s.database.Username, s.database.Password, QString::fromLatin1(PasswordHash::Hash(Password)))
                  .toUtf8());
    ini.close();
    // The file holds the reader's database password, so only its owner may read or write it.
    ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString bin = qEnvironmentVariable("SCHWELLWACHT_BIN_DIR", QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin"));
    g_service = new QProcess;
    g_service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every use of a key makes a line; 200 a second of them would be the benchmark's output.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("schwellwacht.api.info=false"));
    g_service->setProcessEnvironment(environment);
    g_service->start(QDir(bin).filePath(QStringLiteral("schwellwacht-auswertung")), {QStringLiteral("--einstellungen"), file});
    if (!g_service->waitForStarted())
        return false;
    // Polls the login up to 100 times, 100 ms apart (about 10 s), until the service answers with a
    // 303 redirect. A 303 without a session cookie counts as a failure.
    for (int i = 0; i < 100; ++i) {
        const Answer login = ServiceHttp::Login(g_port, "bench", Password.toUtf8());
        if (login.status == 303) {
            g_cookie = ServiceHttp::SessionCookie(login);
            return !g_cookie.isEmpty();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

Answer api(const QByteArray &path)
{
    return ServiceHttp::Request(g_port, "GET", path, {{"Authorization", "Bearer " + Key}}, {}, 64 << 20);
}

bool statusRight(const Answer &a, const QByteArray &number)
{
    // Correct means status 200, the badge number that was asked for, and a darfEintreten field
    // with any value.
    return a.status == 200 && a.body.contains("\"personalnummer\":\"" + number + '"') && a.body.contains("\"darfEintreten\":");
}

void reportLatencies(benchmark::State &state, const std::vector<double> &seconds)
{
    // The 1.0 percentile is the slowest sample.
    state.counters["p50_ms"] = ServiceHttp::Percentile(seconds, 0.5) * 1000;
    state.counters["p99_ms"] = ServiceHttp::Percentile(seconds, 0.99) * 1000;
    state.counters["max_ms"] = ServiceHttp::Percentile(seconds, 1.0) * 1000;
}

void BM_Status_200PerSecondFrom20Clients_DuringYearCsv(benchmark::State &state)
{
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0}, exports{0};
        // Exports run one after another over the web session until stop. A full export has one
        // line more than Rows; an answer that comes after stop is not judged.
        std::thread exporter([&] {
            while (!stop) {
                const Answer csv =
                    ServiceHttp::Request(g_port, "GET", "/messungen.csv?von=" + g_from.toLatin1(), {{"Cookie", g_cookie}}, {}, 0);
                if (!stop && (csv.status != 200 || csv.lines != Rows + 1))
                    ++wrong;
                ++exports;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the export is well under way
        std::vector<std::vector<double>> latencies(Clients);
        const Clock::time_point begin = Clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c)
            clients.emplace_back([&, c] {
                std::mt19937 random(unsigned(c + 1));
                // 15 × 1000 / 100 = 150 requests per client, so 3000 in all.
                const int requests = StatusSeconds * 1000 / PerClientIntervalMs;
                for (int k = 0; k < requests; ++k) {
                    // Due at a fixed rhythm; a late answer delays nobody's schedule, and the wait counts.
                    const Clock::time_point due =
                        begin + std::chrono::milliseconds(k * PerClientIntervalMs + c * PerClientIntervalMs / Clients);
                    std::this_thread::sleep_until(due);
                    // Employee numbers 2 to 1001.
                    const QByteArray number = badge(2 + int(random() % Employees));
                    const Answer a = api("/api/v1/personen/" + number + "/status");
                    // Each client writes only its own vector, so no lock is needed.
                    latencies[size_t(c)].push_back(std::chrono::duration<double>(Clock::now() - due).count());
                    if (!statusRight(a, number))
                        ++wrong;
                }
            });
        for (std::thread &t : clients)
            t.join();
        // Taken before the exporter stops, so requests_per_s covers only the clients' time.
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        stop = true;
        exporter.join();
        std::vector<double> all;
        for (const auto &l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        // Any wrong answer, from a client or from the exporter, discards the whole measurement.
        if (wrong > 0) {
            state.SkipWithError("falsche Antworten unter Last");
            return;
        }
        reportLatencies(state, all);
        state.counters["requests"] = double(all.size());
        state.counters["requests_per_s"] = double(all.size()) / elapsed;
        state.counters["exports_started"] = double(exports.load());
    }
}

// The naive way: the same statement on the verdicts without the index of each person's verdicts.
void BM_Status_NoIndex_Naive(benchmark::State &state)
{
    // Goes straight to the database as the reader user, without HTTP, with the copy that has no
    // indexes.
    TMyConnection connection;
    ReaderConnection::Configure(settings(), connection);
    std::mt19937 random(7);
    std::vector<double> seconds;
    for (auto _ : state) {
        const QByteArray number = badge(2 + int(random() % Employees));
        const Clock::time_point asked = Clock::now();
        const QList<PersonStatusRow> rows = PersonStatus::Find(connection, QString::fromLatin1(number), QDate::currentDate(), NaiveTable);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
        // Exactly one row, with a last verdict, counts as right.
        if (rows.size() != 1 || !rows.first().lastVerdict.isValid()) {
            state.SkipWithError("falsche Antwort");
            return;
        }
    }
    reportLatencies(state, seconds);
}

// Also alone, without the export, for comparison.
void BM_Status_Alone(benchmark::State &state)
{
    std::mt19937 random(3);
    std::vector<double> seconds;
    for (auto _ : state) {
        const QByteArray number = badge(2 + int(random() % Employees));
        const Answer a = api("/api/v1/personen/" + number + "/status");
        if (!statusRight(a, number)) {
            state.SkipWithError("falsche Antwort");
            return;
        }
        seconds.push_back(a.seconds);
    }
    reportLatencies(state, seconds);
}

void BM_Messungen_FollowAllWithCursor(benchmark::State &state)
{
    // The service's process, whose memory is sampled.
    const qint64 pid = g_service->processId();
    qint64 rows = 0, peak = 0;
    const qint64 before = ServiceHttp::ResidentKb(pid);
    std::vector<double> pageSeconds;
    for (auto _ : state) {
        qint64 seen = 0, lastId = 0;
        bool ordered = true;
        QByteArray cursor;
        // The peak memory while all pages are fetched, combined with the peak from earlier
        // iterations.
        peak = std::max(peak, ServiceHttp::PeakWhile(pid, [&] {
                            for (;;) {
                                // The first page has no seit; each later page passes the weiter
                                // value of the page before it.
                                const Answer a = api("/api/v1/messungen?limit=" + QByteArray::number(FeedLimit)
                                                     + (cursor.isEmpty() ? "" : "&seit=" + cursor));
                                if (a.status != 200)
                                    break;
                                pageSeconds.push_back(a.seconds);
                                const QJsonObject page = QJsonDocument::fromJson(a.body).object();
                                for (const QJsonValue &verdict : page.value(QStringLiteral("messungen")).toArray()) {
                                    // The id comes as a JSON string and is converted to a number
                                    // for the order check.
                                    const qint64 id = verdict.toObject().value(QStringLiteral("id")).toString().toLongLong();
                                    // Ids must rise strictly across all pages, not just within one
                                    // page.
                                    ordered = ordered && id > lastId;
                                    lastId = id;
                                    ++seen;
                                }
                                cursor = page.value(QStringLiteral("weiter")).toString().toLatin1();
                                if (!page.value(QStringLiteral("mehr")).toBool())
                                    break;
                            }
                        }));
        // Every one of the 10^6 rows must have arrived, in order.
        if (seen != Rows || !ordered) {
            state.SkipWithError("nicht alle Messungen der Reihe nach");
            return;
        }
        rows += seen;
    }
    // kIsRate divides the row count by the measured time.
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["page_p50_ms"] = ServiceHttp::Percentile(pageSeconds, 0.5) * 1000;
    state.counters["page_p99_ms"] = ServiceHttp::Percentile(pageSeconds, 0.99) * 1000;
    state.counters["service_start_MiB"] = double(before) / 1024.0;
    state.counters["service_peak_MiB"] = double(peak) / 1024.0;
}

// The naive way: pages by OFFSET, the server counting its way to each; timed on the
// last 20 pages of the million (the cursor's pages cost the same everywhere).
void BM_Messungen_DeepPagesByOffset_Naive(benchmark::State &state)
{
    TMyConnection connection;
    ReaderConnection::Configure(settings(), connection);
    qint64 rows = 0;
    for (auto _ : state) {
        // 1000000 / 5000 = 200 pages, so pages 180 to 199, at offsets 900000 to 995000.
        for (int page = Rows / FeedLimit - 20; page < Rows / FeedLimit; ++page) {
            int count = 0;
            ReadQuery query;
            query.Add(QStringLiteral("SELECT E.MESSUNG_ID, E.ZEITSTEMPEL, E.MITARBEITER_ID, M.PERSONALNUMMER, E.NAME, A.ABTEILUNG, "
                                     "E.MESSWERT_SCHUH_L, E.MESSWERT_SCHUH_R, E.MESSWERT_ARMBAND, E.FEHLERCODE, E.MESSWERTE_OK "
                                     "FROM ESD_MESSWERTE_SCHUHE E LEFT JOIN MITARBEITER M ON M.MITARBEITER_ID = E.MITARBEITER_ID "
                                     "LEFT JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID "
                                     "ORDER BY E.MESSUNG_ID LIMIT ? OFFSET ?"),
                      {FeedLimit, page * FeedLimit});
            // Only counts rows; returning true keeps the query reading.
            query.Run(connection, [&](const QSqlQuery &) {
                ++count;
                return true;
            });
            if (count != FeedLimit) {
                state.SkipWithError("Seite unvollständig");
                return;
            }
            rows += count;
        }
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

// The load run and the cursor walk each happen once, while 500 single status requests give the
// baseline.
BENCHMARK(BM_Status_Alone)->Unit(benchmark::kMillisecond)->Iterations(500)->UseRealTime();
BENCHMARK(BM_Status_200PerSecondFrom20Clients_DuringYearCsv)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Status_NoIndex_Naive)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Messungen_FollowAllWithCursor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Messungen_DeepPagesByOffset_Naive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Clock::time_point started = Clock::now();
    seed();
    fprintf(stderr, "Testdaten: %d Mitarbeiter mit Ausweisnummer, %d Messungen in einem Jahr (ab %s) in %.1f s\n", Employees, Rows,
            qPrintable(g_from), std::chrono::duration<double>(Clock::now() - started).count());
    if (!startService()) {
        fprintf(stderr, "schwellwacht-auswertung startet nicht\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // Waits at most 10 s for the service to end.
    g_service->terminate();
    g_service->waitForFinished(10000);
    // The reader user belongs to the server, not to the test database, so it is dropped here on
    // its own.
    g_db->Exec(QStringLiteral("DROP USER IF EXISTS 'api_last_leser'@'127.0.0.1'"));
    delete g_service;
    delete g_folder;
    delete g_db;
    return 0;
}
