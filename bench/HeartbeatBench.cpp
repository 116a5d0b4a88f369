// The station's heartbeat as the screen's thread feels it: a change (here the door module's
// message) has the heartbeat look at the station (a journal with waiting verdicts, the
// tester's device) and write its row and a line of history on the private server. The
// screen's thread only copies a few values and takes the answer; everything else runs on
// the heartbeat's own worker. Beside it, the naive way: the same look and write on the
// screen's thread itself.
//
// Measured with the UI-thread meter (bench/UiThreadMeter.h): ui_busy_ms is the time the
// screen's thread spent on one heartbeat, ui_longest_ms its longest single event,
// ui_gap_ms the longest it could not have answered a touch. Each run checks that the row
// in the database holds what the heartbeat was to write.

#include "bench/UiThreadMeter.h"
#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "health/StationHeartbeat.h"
#include "health/StationRow.h"
#include "health/TesterPresence.h"
#include "measurement/logic/MeasurementJournal.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

MeteredApplication *g_app = nullptr;
TestDatabase *g_db = nullptr;
QTemporaryDir *g_folder = nullptr;
constexpr int kWaiting = 20;  // verdicts in the journal the look counts
constexpr int kTimeoutMs = 15000;

QString journalPath()
{
    return g_folder->filePath(QStringLiteral("Messungen-Journal.txt"));
}
QString devicePath()
{
    return g_folder->filePath(QStringLiteral("testgeraet"));
}

void fillJournal()
{
    TMeasurementJournal journal(journalPath());
    for (int i = 0; i < kWaiting; ++i) {
        StampedVerdict s;
        s.Verdict.Mitarbeiter_ID = QStringLiteral("12");
        s.Verdict.Name = QStringLiteral("bench");
        s.Zeitstempel = QDateTime::currentDateTime().addSecs(-600 + i);
        s.Kennung = QUuid::createUuid().toString(QUuid::WithoutBraces);
        journal.Append(s);
    }
    QFile device(devicePath());
    device.open(QIODevice::WriteOnly);
}

LocalLook look()
{
    LocalLook l;
    l.TesterConnected = TesterPresence::Present(devicePath());
    const TMeasurementJournal journal(journalPath());
    const TMeasurementJournal::Contents contents = journal.Read();
    l.Waiting = int(contents.Pending.size());
    if (!contents.Pending.empty())
        l.OldestWaiting = contents.Pending.front().Stamped.Zeitstempel;
    const TMeasurementJournal::SetAsideCounts aside = journal.CountSetAside();
    l.SetAside = aside.Refused + aside.Damaged;
    return l;
}

QString storedDoor(const QString &station)
{
    return g_db->Scalar(QStringLiteral("SELECT TUERMODUL FROM ESD_STATIONEN WHERE STATION = ?"), {station}).toString();
}

// Sums over the iterations; reported per heartbeat (the mean) and as the longest.
struct Totals {
    double busyMs = 0, longestMs = 0, gapMs = 0, worstBusyMs = 0;

    void Add(benchmark::State &state, const UiThreadMeter::Result &r)
    {
        state.SetIterationTime(r.ElapsedMs / 1000.0);
        busyMs += r.BusyMs;
        worstBusyMs = std::max(worstBusyMs, r.BusyMs);
        longestMs = std::max(longestMs, r.LongestEventMs);
        gapMs = std::max(gapMs, r.LongestGapMs);
    }
    void Report(benchmark::State &state) const
    {
        state.counters["ui_busy_ms"] = benchmark::Counter(busyMs, benchmark::Counter::kAvgIterations);
        state.counters["ui_busy_max_ms"] = worstBusyMs;
        state.counters["ui_longest_ms"] = longestMs;
        state.counters["ui_gap_ms"] = gapMs;
    }
};

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "FEHLER: %s\n", qPrintable(why));
    std::exit(1);
}

void Heartbeat(benchmark::State &state)
{
    TMyConnection settings;
    g_db->Configure(&settings);
    TDatabaseWorker worker;
    worker.SetSettings(WorkerSettingsOf(settings));
    TStationHeartbeat heartbeat(&worker);
    int writes = 0;
    QObject::connect(&heartbeat, &TStationHeartbeat::written, [&writes] { ++writes; });
    heartbeat.Start(QStringLiteral("Bench Herzschlag"), QStringLiteral("1.0"), &look);
    g_app->Meter.Measure([] {}, [&] { return writes > 0; }, kTimeoutMs);
    heartbeat.Stop();  // only the heartbeats asked for below

    int n = 0;
    Totals totals;
    for (auto _ : state) {
        const QString door = QStringLiteral("Tür: Modul antwortet nicht (%1)").arg(++n);
        const int before = writes;
        const UiThreadMeter::Result r = g_app->Meter.Measure([&] { heartbeat.SetDoorProblem(door); },
                                                             [&] { return writes > before && worker.Pending() == 0; }, kTimeoutMs);
        if (!r.Done || storedDoor(QStringLiteral("Bench Herzschlag")) != door)
            fail(QStringLiteral("the heartbeat did not write its row"));
        if (heartbeat.Written().Waiting != kWaiting)
            fail(QStringLiteral("the heartbeat did not count the journal"));
        totals.Add(state, r);
    }
    totals.Report(state);
}

void NaiveHeartbeatOnTheScreensThread(benchmark::State &state)
{
    TMyConnection connection;
    g_db->Configure(&connection);
    StationState written;
    int n = 0;
    Totals totals;
    for (auto _ : state) {
        const QString door = QStringLiteral("Tür: Modul antwortet nicht (%1)").arg(++n);
        const UiThreadMeter::Result r = g_app->Meter.Measure(
            [&] {
                const LocalLook l = look();
                StationState s;
                s.Known = true;
                s.Station = QStringLiteral("Bench naiv");
                s.TesterConnected = l.TesterConnected;
                s.Waiting = l.Waiting;
                s.OldestWaiting = l.OldestWaiting;
                s.DoorProblem = door;
                const int offset = StationRow::MeasureClockOffset(connection);
                StationRow::Write(connection, s, StationStates::Changes(written, s, QDateTime::currentDateTime()), offset);
                written = s;
            },
            [] { return true; }, kTimeoutMs);
        if (storedDoor(QStringLiteral("Bench naiv")) != door)
            fail(QStringLiteral("the naive heartbeat did not write its row"));
        totals.Add(state, r);
    }
    totals.Report(state);
}

}  // namespace

BENCHMARK(Heartbeat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(NaiveHeartbeatOnTheScreensThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    MeteredApplication application(argc, argv);
    g_app = &application;
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    g_folder = &folder;
    int code = 0;
    try {
        g_db = new TestDatabase(QStringLiteral("herzschlag"));
        fillJournal();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "FEHLER: %s\n", e.what());
        code = 1;
    }
    delete g_db;
    benchmark::Shutdown();
    return code;
}
