#pragma once
// The station's globals for one test, made and cleared in one place. On the way in:
// recorded boxes forgotten, the clock fixed if asked, CreateGlobals (with a stand-in
// measurement screen if asked). On the way out: DestroyGlobals and everything a test may
// have changed beside them — the fixed clock, the settings file's read-once flag, the
// recorded boxes and the photos kept on the disk — so the next test starts as a fresh
// station.
//
// In a fixture: std::optional<StationGlobals> globals; globals.emplace(...) in SetUp (or
// where the test wants the station to start), globals.reset() in TearDown.

#include <QDateTime>

#include <functional>
#include <optional>

class TFMessung;

class StationGlobals {
public:
    struct Options {
        std::optional<QDateTime> fixedNow;
        std::function<TFMessung *()> measurementScreen;  // empty: the real one
    };

    StationGlobals() : StationGlobals(Options()) {}
    explicit StationGlobals(const Options &options);
    ~StationGlobals();
    StationGlobals(const StationGlobals &) = delete;
    StationGlobals &operator=(const StationGlobals &) = delete;

    // What the globals' teardown leaves behind besides the globals, for tests that make
    // and clear the globals themselves (the start-up tests).
    static void ResetBesideGlobals();
};

// Runs the station's events until the database worker has answered everything asked so
// far and the grid's photos have arrived (from the store or the server); false when that
// takes longer than timeoutMs.
bool SettleStation(int timeoutMs = 10000);
