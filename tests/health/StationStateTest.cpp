// The lines of history that a change of the station's state gives.

#include "db/YesNo.h"
#include "health/StationState.h"

#include <gtest/gtest.h>

namespace {

// Passed as At to every change, so the tests never depend on the real time.
const QDateTime kAt(QDate(2026, 12, 1), QTime(6, 30));

// Known marks the state as seen before; with every other field at its default, two Healthy()
// states give no line.
StationState Healthy()
{
    StationState s;
    s.Known = true;
    s.Station = QStringLiteral("Tor 1");
    s.Version = QStringLiteral("1.0");
    s.TesterConnected = true;
    return s;
}

QStringList Texts(const QList<StateChange> &changes)
{
    QStringList texts;
    for (const StateChange &c : changes)
        texts << QStringLiteral("%1 %2 %3").arg(c.Merkmal, YesNo(c.InOrdnung), c.Text);
    return texts;
}

struct Case {
    const char *what;
    // Receives the before and after states and edits either one, so one case can describe a
    // problem both beginning and ending.
    std::function<void(StationState &before, StationState &after)> change;
    QStringList lines;
};

}  // namespace

TEST(StationState, EachChangeGivesItsLine)
{
    // Waiting and set-aside differ: a rising waiting count gives no line, while the set-aside
    // count going from 1 to 2 gives a line with the new count; one waiting verdict takes the
    // singular text.
    const std::vector<Case> cases = {
        {"nothing changed", [](StationState &, StationState &) {}, {}},
        {"tester pulled",
         [](StationState &, StationState &a) { a.TesterConnected = false; },
         {QStringLiteral("Testgeraet N Testgerät nicht verbunden")}},
        {"tester back",
         [](StationState &b, StationState &) { b.TesterConnected = false; },
         {QStringLiteral("Testgeraet J Testgerät verbunden")}},
        {"verdicts begin to wait",
         [](StationState &, StationState &a) { a.Waiting = 3; },
         {QStringLiteral("Warten N 3 Messungen warten auf die Datenbank")}},
        {"one verdict waits",
         [](StationState &, StationState &a) { a.Waiting = 1; },
         {QStringLiteral("Warten N 1 Messung wartet auf die Datenbank")}},
        // The count moving while verdicts wait is no new incident (the row tells it).
        {"more wait", [](StationState &b, StationState &a) { b.Waiting = 2, a.Waiting = 5; }, {}},
        {"all written",
         [](StationState &b, StationState &) { b.Waiting = 4; },
         {QStringLiteral("Warten J Alle wartenden Messungen sind gespeichert")}},
        {"set aside",
         [](StationState &b, StationState &a) { b.SetAside = 1, a.SetAside = 2; },
         {QStringLiteral("Ausgesondert N 2 Messungen ausgesondert")}},
        {"set-aside put back",
         [](StationState &b, StationState &) { b.SetAside = 2; },
         {QStringLiteral("Ausgesondert J Keine ausgesonderten Messungen mehr")}},
        {"door fails",
         [](StationState &, StationState &a) { a.DoorProblem = QStringLiteral("Tür: Modul antwortet nicht"); },
         {QStringLiteral("Tuer N Tür: Modul antwortet nicht")}},
        {"door well again",
         [](StationState &b, StationState &) { b.DoorProblem = QStringLiteral("Tür: Modul antwortet nicht"); },
         {QStringLiteral("Tuer J Türmodul wieder in Ordnung")}},
        {"database away",
         [](StationState &, StationState &a) { a.DatabaseReachable = false; },
         {QStringLiteral("Datenbank N Datenbank nicht erreichbar")}},
        {"two at once, in a fixed order",
         [](StationState &, StationState &a) { a.TesterConnected = false, a.Waiting = 2; },
         {QStringLiteral("Testgeraet N Testgerät nicht verbunden"), QStringLiteral("Warten N 2 Messungen warten auf die Datenbank")}},
        // A verdict or the time of the last one changes the row, not the history.
        {"a verdict", [](StationState &, StationState &a) { a.LastVerdictAt = kAt; }, {}},
    };
    for (const Case &c : cases) {
        StationState before = Healthy();
        StationState after = Healthy();
        // Both states are rebuilt for every case, so one case's edit never leaks into the next.
        c.change(before, after);
        // c.what names the failing case in the output.
        EXPECT_EQ(Texts(StationStates::Changes(before, after, kAt)), c.lines) << c.what;
    }
}

TEST(StationState, TheFirstLookTellsTheStartAndEveryProblem)
{
    StationState first = Healthy();
    first.TesterConnected = false;
    first.SetAside = 1;
    // A default StationState as the before state is not Known, so the result is the Start line and
    // then one line for each problem in first.
    const QList<StateChange> lines = StationStates::Changes(StationState{}, first, kAt);
    EXPECT_EQ(Texts(lines), (QStringList{QStringLiteral("Start J Station gestartet (Version 1.0)"),
                                         QStringLiteral("Testgeraet N Testgerät nicht verbunden"),
                                         QStringLiteral("Ausgesondert N 1 Messung ausgesondert")}));
    // The start line carries the moment passed in.
    EXPECT_EQ(lines.front().At, kAt);
    EXPECT_EQ(Texts(StationStates::Changes(StationState{}, Healthy(), kAt)),
              QStringList{QStringLiteral("Start J Station gestartet (Version 1.0)")});
}

TEST(StationState, TheClockIsOffBeyondAMinuteEitherWay)
{
    // The bound is inclusive either way: 60 and -60 are fine, while 61 and -61 are off.
    const std::vector<std::pair<int, bool>> cases = {{0, false}, {60, false}, {-60, false}, {61, true}, {-61, true}, {3600, true}};
    for (const auto &[offset, off] : cases)
        EXPECT_EQ(StationStates::ClockOff(offset), off) << offset;
    // A positive offset reads "vor" and a negative one "nach", each with its magnitude; 3 s counts
    // as in order.
    EXPECT_EQ(StationStates::ClockChange(75, kAt).Text, QStringLiteral("Uhr der Station geht 75 s vor"));
    EXPECT_EQ(StationStates::ClockChange(-90, kAt).Text, QStringLiteral("Uhr der Station geht 90 s nach"));
    EXPECT_FALSE(StationStates::ClockChange(-90, kAt).InOrdnung);
    EXPECT_TRUE(StationStates::ClockChange(3, kAt).InOrdnung);
}
