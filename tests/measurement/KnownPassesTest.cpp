// The passes a station knows before the grid shows them: bounded however long it runs,
// and never losing what the grid still needs.

#include "measurement/logic/KnownPasses.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kMorning(QDate(2026, 12, 14), QTime(6, 0));

StampedVerdict pass(int employee, int minute, bool ok = true)
{
    StampedVerdict s;
    s.Verdict.Mitarbeiter_ID = QString::number(employee);
    s.Verdict.Measurement.bMesswert_OK = ok;
    s.Zeitstempel = kMorning.addSecs(minute * 60);
    s.Kennung = QStringLiteral("K-%1-%2").arg(employee).arg(minute);
    return s;
}

void recordAndWrite(TKnownPasses &passes, const StampedVerdict &s)
{
    passes.Recorded(s.Kennung, s);
    passes.Written(s.Kennung);
}

}  // namespace

// Weeks at a door: thousands of passes written, one kept per employee, the newest.
TEST(KnownPasses, WrittenPassesStayBoundedByTheEmployees)
{
    TKnownPasses passes;
    for (int minute = 0; minute < 3000; ++minute)
        recordAndWrite(passes, pass(100 + minute % 50, minute));
    EXPECT_EQ(passes.Kept(), 50);
    EXPECT_EQ(passes.LatestPass(100), kMorning.addSecs(2950 * 60));
    EXPECT_EQ(passes.LatestPass(149), kMorning.addSecs(2999 * 60));
    EXPECT_EQ(passes.WaitingCount(), 0);
}

// What is written out of order, waits, or belongs to someone else is never dropped.
TEST(KnownPasses, DroppingKeepsWhatTheGridStillNeeds)
{
    struct Case {
        const char *what;
        std::vector<std::pair<int, bool>> steps;  // minute of a pass of employee 7, written?
        bool thenAFailure;
        int kept;
        int latestMinute;
        bool waiting;
    };
    const std::vector<Case> cases = {
        {"an older pass written after a newer one", {{30, true}, {10, true}}, false, 1, 30, false},
        {"a waiting pass beside older written ones", {{10, true}, {20, true}, {30, false}}, false, 2, 30, true},
        {"a waiting pass older than a written one", {{10, false}, {20, true}}, false, 2, 20, true},
        {"a failure after a pass", {{10, true}}, true, 1, 10, false},
    };
    for (const Case &c : cases) {
        TKnownPasses passes;
        recordAndWrite(passes, pass(8, 5));  // another employee
        for (const auto &[minute, written] : c.steps) {
            const StampedVerdict s = pass(7, minute);
            passes.Recorded(s.Kennung, s);
            if (written)
                passes.Written(s.Kennung);
        }
        if (c.thenAFailure)
            passes.Recorded(QStringLiteral("failed"), pass(7, 50, false));
        EXPECT_EQ(passes.Kept(), c.kept + 1) << c.what;
        EXPECT_EQ(passes.LatestPass(7), kMorning.addSecs(c.latestMinute * 60)) << c.what;
        EXPECT_EQ(passes.Waiting(7), c.waiting) << c.what;
        EXPECT_EQ(passes.LatestPass(8), kMorning.addSecs(5 * 60)) << c.what;
    }
}
