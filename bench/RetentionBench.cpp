// The retention run on 10^6 verdicts of which 40 % are due (older than 24 months), while a
// station writes a verdict every second and reloads its grid every 5 s, both through the
// station's own code (TMeasurementStore::WriteDirect: the verdict, its identity and the
// pass's date in one transaction; EmployeeQueries::LoadDepartment: the grid's statement) on
// a connection of its own. Beside it, the naive way: one UPDATE … JOIN over everything that
// is due, in one transaction.
//
// Counters: run_s (the run's duration), anonymised (verdicts that lost their person; each
// run checks that they are the 40 % and that none is left), station_longest_ms (the longest
// statement of the station while the run went on), station_p95_ms, station_median_ms,
// station_before_ms (its longest in the 20 s before the run, with nothing else going on: what
// the machine itself costs), station_statements and station_failed (statements that failed,
// e.g. after waiting for a lock until the server gave up), lock_waits and lock_wait_ms (the
// server's row-lock waits during the run and the time spent in them, Innodb_row_lock_waits
// and Innodb_row_lock_time: a station's statement waiting behind the run shows here).

#include "bench/AuswertungBenchData.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/RetentionSettings.h"
#include "employees/EmployeeQueries.h"
#include "measurement/logic/MeasurementStore.h"
#include "tests/support/TestDatabase.h"
#include "tools/datenbank/Retention.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 1'000'000;
constexpr int kEmployees = 200;
// 1217 days of verdicts: those older than 24 months (731 days) are 40 % of them.
constexpr int kPerDay = 822;
constexpr qint64 kQuietMs = 20'000;

struct Sample {
    qint64 startMs = 0;
    double ms = 0;
    bool failed = false;
};

// The station: a verdict every second, the grid every 5 s, each statement timed.
class Station {
public:
    explicit Station(const TestDatabase &db) : m_db(db) {}
    void Start(const QElapsedTimer &clock)
    {
        m_thread = std::thread([this, &clock] { run(clock); });
    }
    void Stop()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<Sample> Between(qint64 fromMs, qint64 toMs) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Sample> found;
        for (const Sample &s : m_samples)
            if (s.startMs >= fromMs && s.startMs < toMs)
                found.push_back(s);
        return found;
    }

private:
    void run(const QElapsedTimer &clock)
    {
        TMyConnection connection;
        m_db.Configure(&connection);
        connection.Open();
        TMyQuery query(&connection);
        QTemporaryDir folder;
        TMeasurementStore store(&connection, &query, folder.filePath(QStringLiteral("journal.txt")));
        qint64 nextWrite = clock.elapsed(), nextReload = clock.elapsed();
        int person = 0;
        while (!m_stop) {
            const qint64 now = clock.elapsed();
            if (now >= nextWrite) {
                MeasurementVerdict verdict;
                verdict.Mitarbeiter_ID = QString::number(2 + person++ % kEmployees);
                verdict.Name = QStringLiteral("station");
                verdict.Measurement =
                    TesterMeasurement{QStringLiteral(" 1.0E6"), QStringLiteral(" 1.1E6"), QStringLiteral(" 9.0E5"), QString(), true};
                timed(clock, [&] { store.WriteDirect(TMeasurementStore::Stamp(verdict)); });
                nextWrite += 1000;
            }
            if (now >= nextReload) {
                timed(clock, [&] { EmployeeQueries::LoadDepartment(connection, QStringLiteral("Abteilung 3")); });
                nextReload += 5000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    template <typename F>
    void timed(const QElapsedTimer &clock, F statement)
    {
        Sample s;
        s.startMs = clock.elapsed();
        QElapsedTimer t;
        t.start();
        try {
            statement();
        } catch (const std::exception &) {
            s.failed = true;
        }
        s.ms = double(t.nsecsElapsed()) / 1e6;
        std::lock_guard lock(m_mutex);
        m_samples.push_back(s);
    }

    const TestDatabase &m_db;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Sample> m_samples;
};

double longest(const std::vector<Sample> &samples)
{
    double m = 0;
    for (const Sample &s : samples)
        m = std::max(m, s.ms);
    return m;
}

double quantile(std::vector<Sample> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) { return a.ms < b.ms; });
    return samples[std::min(samples.size() - 1, size_t(double(samples.size()) * q))].ms;
}

qint64 serverStatus(const TestDatabase &db, const QString &name)
{
    return db.Scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = ?"), {name})
        .toLongLong();
}

qint64 due(const TestDatabase &db, const QDateTime &before)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE WHERE ZEITSTEMPEL < ? AND MITARBEITER_ID <> 0"), {before})
        .toLongLong();
}

// Seeds a database, lets the station run alone, then runs `retention` beside it.
void measure(benchmark::State &state, const QString &tag, const std::function<qint64(TMyConnection &, const QDate &)> &retention)
{
    TestDatabase db(tag);
    SeedAuswertungData(db, kEmployees, kRows, kPerDay);
    db.Exec(QStringLiteral("ANALYZE TABLE ESD_MESSWERTE_SCHUHE"));
    const QDate today = QDate::currentDate();
    const QDateTime before = RetentionSettings().urteile.KeptFrom(today);
    const qint64 dueRows = due(db, before);
    if (dueRows < kRows * 38 / 100 || dueRows > kRows * 42 / 100) {
        state.SkipWithError("the seeded verdicts are not 40 % due");
        return;
    }
    TMyConnection connection;
    db.Configure(&connection);
    connection.CommandTimeout = 3600;
    connection.Open();

    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Station station(db);
        station.Start(clock);
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
        const qint64 waitsBefore = serverStatus(db, QStringLiteral("INNODB_ROW_LOCK_WAITS"));
        const qint64 waitedBefore = serverStatus(db, QStringLiteral("INNODB_ROW_LOCK_TIME"));
        const qint64 runStart = clock.elapsed();
        const qint64 changed = retention(connection, today);
        const qint64 runEnd = clock.elapsed();
        const qint64 waits = serverStatus(db, QStringLiteral("INNODB_ROW_LOCK_WAITS")) - waitsBefore;
        const qint64 waited = serverStatus(db, QStringLiteral("INNODB_ROW_LOCK_TIME")) - waitedBefore;
        station.Stop();

        const std::vector<Sample> during = station.Between(runStart, runEnd);
        const std::vector<Sample> quiet = station.Between(0, runStart);
        state.counters["run_s"] = double(runEnd - runStart) / 1000.0;
        state.counters["anonymised"] = double(changed);
        state.counters["station_longest_ms"] = longest(during);
        state.counters["station_median_ms"] = quantile(during, 0.5);
        state.counters["station_p95_ms"] = quantile(during, 0.95);
        state.counters["lock_waits"] = double(waits);
        state.counters["lock_wait_ms"] = double(waited);
        state.counters["station_before_ms"] = longest(quiet);
        state.counters["station_statements"] = double(during.size());
        state.counters["station_failed"] = double(std::count_if(during.begin(), during.end(), [](const Sample &s) { return s.failed; }));
        if (changed != dueRows || due(db, before) != 0)
            state.SkipWithError("the run did not anonymise every due verdict");
    }
}

void Chunked(benchmark::State &state)
{
    measure(state, QStringLiteral("aufbewahrung_stueck"), [](TMyConnection &connection, const QDate &today) {
        Retention::PrepareSession(connection);
        Retention run(connection, RetentionSettings::Read(connection), today);
        const QList<RetentionCount> counts = run.Run();
        return counts.at(7).rows;  // verdicts older than their period
    });
}

void Naive(benchmark::State &state)
{
    measure(state, QStringLiteral("aufbewahrung_naiv"), [](TMyConnection &connection, const QDate &today) {
        QSqlQuery q(connection.Handle());
        q.prepare(
            QStringLiteral("UPDATE ESD_MESSWERTE_SCHUHE E JOIN MITARBEITER M ON M.MITARBEITER_ID = E.MITARBEITER_ID "
                           "SET E.ABTEILUNG_ID = M.ABTEILUNG_ID, E.MITARBEITER_ID = 0, E.NAME = '' "
                           "WHERE E.ZEITSTEMPEL < ? AND E.MITARBEITER_ID <> 0"));
        q.addBindValue(RetentionSettings().urteile.KeptFrom(today));
        if (!q.exec())
            throw TMyConnection::Failure(q.lastError());
        return qint64(q.numRowsAffected());
    });
}

BENCHMARK(Chunked)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Naive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
