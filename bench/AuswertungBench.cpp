// Server time of the web overview's pages with 1000 employees and 10^6 measurement rows
// (about 1000 verdicts a day over almost three years): the Heute page and one page of a
// month's log, each on the measurement table with the indexes of the station's database and on a
// copy without any index but its key (the naive way). The time is the service's whole
// answer: statements and HTML, without the socket.

#include "auswertung/AuswertungApp.h"
#include "bench/AuswertungBenchData.h"
#include "db/MyConnection.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Employees = 1000;
constexpr int Rows = 1000000;
const QString NaiveTable = QStringLiteral("ESD_MESSWERTE_OHNE_INDEX");

TestDatabase *g_db = nullptr;
TMyConnection *g_connection = nullptr;

void seed()
{
    g_db = new TestDatabase(QStringLiteral("ausw_bench"));
    const TestDatabase &db = *g_db;
    // About 1000 verdicts a day over almost three years.
    SeedAuswertungData(db, Employees, Rows, 1000);
    db.Exec(QStringLiteral("CREATE TABLE %1 LIKE ESD_MESSWERTE_SCHUHE").arg(NaiveTable));
    // Builds "DROP INDEX a,DROP INDEX b", one item per index except PRIMARY, so that one ALTER
    // removes them all. When there are none, GROUP_CONCAT gives NULL and the ALTER is skipped.
    const QVariant create = db.Scalar(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT CONCAT('DROP INDEX ', INDEX_NAME)) FROM "
                                                     "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
                                                     "AND INDEX_NAME <> 'PRIMARY'"),
                                      {NaiveTable});
    if (!create.toString().isEmpty())
        db.Exec(QStringLiteral("ALTER TABLE %1 %2").arg(NaiveTable, create.toString()));
    // The rows are copied after the indexes are dropped, so only the key is built.
    db.Exec(QStringLiteral("INSERT INTO %1 SELECT * FROM ESD_MESSWERTE_SCHUHE").arg(NaiveTable));
    db.Exec(QStringLiteral("ANALYZE TABLE ESD_MESSWERTE_SCHUHE, %1").arg(NaiveTable));
}

// A request as the service would receive it, carrying the session in the cookie named
// AuswertungApp::CookieName.
WebRequest get(const QString &path, const QByteArray &query, const QByteArray &cookie)
{
    WebRequest request;
    request.path = path;
    request.query = query;
    request.headers.append({"Cookie", QByteArray(AuswertungApp::CookieName) + '=' + cookie});
    return request;
}

// Each benchmark builds its own app on the given measurement table and opens a session for bench.
// Handle is then called in the process, with no socket. An answer that is not 200 or lacks expect
// stops the benchmark with an error.
void run(benchmark::State &state, const QString &table, const QString &path, const QByteArray &query, const QByteArray &expect)
{
    AuswertungSettings settings;
    AuswertungApp app(settings, table);
    const WebRequest request = get(path, query, app.OpenSession(QStringLiteral("bench")));
    qint64 bytes = 0;
    for (auto _ : state) {
        const WebResponse response = app.Handle(request, g_connection);
        if (response.status != 200 || !response.body.contains(expect)) {
            state.SkipWithError("unexpected answer");
            break;
        }
        bytes += response.body.size();
    }
    // kAvgIterations divides the bytes by the number of iterations, giving KiB per answer.
    state.counters["KiB"] = benchmark::Counter(double(bytes) / 1024.0, benchmark::Counter::kAvgIterations);
}

// From 30 days ago to today, both included, makes 31 days, which MonthExpect counts on.
QByteArray monthQuery()
{
    const QDate today = QDate::currentDate();
    return "von=" + today.addDays(-30).toString(Qt::ISODate).toLatin1() + "&bis=" + today.toString(Qt::ISODate).toLatin1();
}

// Every listed employee is on the page; 1000 of them passed today.
const QByteArray HeuteExpect = "von 1000 bestanden</p>";
// A month is 31 days of 1000 verdicts.
const QByteArray MonthExpect = "data-summe=\"alle\">31.000<";

void BM_Heute_Indexes(benchmark::State &state)
{
    run(state, QString::fromLatin1(AuswertungQueries::MeasurementTable), QStringLiteral("/"), {}, HeuteExpect);
}
void BM_Heute_Naive(benchmark::State &state)
{
    run(state, NaiveTable, QStringLiteral("/"), {}, HeuteExpect);
}
void BM_LogMonth_Indexes(benchmark::State &state)
{
    run(state, QString::fromLatin1(AuswertungQueries::MeasurementTable), QStringLiteral("/messungen"), monthQuery(), MonthExpect);
}
void BM_LogMonth_Naive(benchmark::State &state)
{
    run(state, NaiveTable, QStringLiteral("/messungen"), monthQuery(), MonthExpect);
}
void BM_LogMonthDepartment_Indexes(benchmark::State &state)
{
    // The department's count of failed verdicts is not fixed, so only the start of the total is
    // checked.
    run(state, QString::fromLatin1(AuswertungQueries::MeasurementTable), QStringLiteral("/messungen"),
        monthQuery() + "&abteilung=Abteilung+7&ergebnis=nicht_bestanden", "data-summe=\"alle\">");
}
void BM_LogMonthDepartment_Naive(benchmark::State &state)
{
    run(state, NaiveTable, QStringLiteral("/messungen"), monthQuery() + "&abteilung=Abteilung+7&ergebnis=nicht_bestanden",
        "data-summe=\"alle\">");
}

// The indexed pages run for at least 2 s; each naive page runs only 5 times.
BENCHMARK(BM_Heute_Indexes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Heute_Naive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LogMonth_Indexes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LogMonth_Naive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LogMonthDepartment_Indexes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LogMonthDepartment_Naive)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    seed();
    fprintf(stderr, "Testdaten: %d Mitarbeiter, %d Messungen (zweimal) in %.1f s\n", Employees, Rows,
            double(QDateTime::currentMSecsSinceEpoch() - started) / 1000.0);
    g_connection = new TMyConnection;
    // Connects to the seeded test database; every run shares this one connection.
    g_db->Configure(g_connection);
    benchmark::RunSpecifiedBenchmarks();
    delete g_connection;
    delete g_db;
    return 0;
}
