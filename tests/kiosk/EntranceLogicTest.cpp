/*
 * Tests the entrance's logic without a window or server, each test running a table of cases. It
 * checks how long a last pass stays valid under an hours rule or the calendar day, and how the
 * badge reader tells a reader's fast run of keys ended by Enter from a person's typing. It also
 * checks how the count of matching employees and whether the server answered choose between one
 * employee and a notice. Last, it checks which employees the roster returns for a badge number
 * across the departments it was given.
 */
#include "employees/Roster.h"
#include "kiosk/logic/BadgeMatch.h"
#include "kiosk/logic/BadgeReader.h"
#include "kiosk/logic/FrameColour.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

TEST(ValidityRule, HoursJustInsideJustOutsideAndAcrossMidnight)
{
    // At 02:00, yesterday 22:30 is 3.5 h ago: a 12-hour rule accepts it, the calendar day does
    // not, and yesterday 22:59 is 3 h 1 min ago, just outside a 3-hour rule.
    const QDateTime now(QDate(2026, 12, 13), QTime(2, 0));  // early morning: yesterday is hours ago
    const QDate today = now.date();
    struct Case {
        int hours;
        QDateTime lastPass;
        bool valid;
    };
    // The bound is exclusive: with 8 hours, an age of 28799 s counts and 28800 s does not.
    const std::vector<Case> cases = {
        // N hours: less than N hours old counts, exactly N hours does not.
        {8, now.addSecs(-8 * 3600 + 1), true},
        {8, now.addSecs(-8 * 3600), false},
        {8, now.addSecs(-8 * 3600 - 1), false},
        {1, now.addSecs(-59 * 60), true},
        {1, now.addSecs(-61 * 60), false},
        {168, now.addDays(-7).addSecs(1), true},
        {168, now.addDays(-7), false},
        // Across midnight: yesterday evening still counts with hours, not with the day.
        {12, QDateTime(today.addDays(-1), QTime(22, 30)), true},
        {0, QDateTime(today.addDays(-1), QTime(22, 30)), false},
        {0, QDateTime(today, QTime(0, 1)), true},
        {3, QDateTime(today.addDays(-1), QTime(22, 59)), false},
        // A pass stamped by a station whose clock runs a little ahead; not one from tomorrow.
        {8, now.addSecs(60), true},
        {8, now.addSecs(ValidityRule::ClockAheadSeconds + 1), false},
        {0, QDateTime(today.addDays(1), QTime(0, 0)), false},
        // No date at all.
        {8, QDateTime(), false},
    };
    for (const Case &c : cases) {
        // Hours 0 stands for the default rule, which these cases expect to behave as the calendar
        // day: 00:01 today counts, 22:30 yesterday does not.
        const ValidityRule rule = c.hours == 0 ? ValidityRule() : ValidityRule::Hours(c.hours);
        EXPECT_EQ(rule.Valid(c.lastPass, now), c.valid) << c.hours << " h, " << c.lastPass.toString(Qt::ISODate).toStdString();
        // The same rule on the date as the grid's list carries it (text, whole seconds).
        if (c.lastPass.isValid()) {
            // now has no milliseconds, so formatting to whole seconds keeps each case on its side
            // of the bound, e.g. 28799 s stays 28799 s.
            EXPECT_EQ(rule.Valid(c.lastPass.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), now), c.valid) << c.hours;
        }
    }
    // Numbers outside 1..168 leave the calendar day.
    for (int hours : {0, -5, 169, 10000})
        EXPECT_TRUE(ValidityRule::Hours(hours).IsCalendarDay()) << hours;
    // Text that is no date is never valid.
    EXPECT_FALSE(ValidityRule::Hours(24).Valid(QStringLiteral("kein Datum"), now));
}

namespace {

// One key event as the reader receives it: the Qt key code, its text, and the milliseconds since
// the previous key.
struct Key {
    int key;
    QString text;
    qint64 gapMs;  // after the previous key
    bool autoRepeat = false;
};

Key ch(char c, qint64 gap)
{
    // Lower-case letters get the upper-case key code while the text keeps the case: 'c' (99) gives
    // key 67 and text "c". Digits and '-' keep their character code as key.
    return Key{c >= 'a' && c <= 'z' ? c - 32 : c, QString(QLatin1Char(c)), gap};
}
Key enter(qint64 gap)
{
    return Key{Qt::Key_Return, QStringLiteral("\r"), gap};
}

// Only the first key gets firstGap, so typed("4242", 8, limit + 1) breaks from the keys before it
// and keeps its own keys together.
std::vector<Key> typed(const char *text, qint64 gap, qint64 firstGap = 1000)
{
    std::vector<Key> keys;
    for (const char *c = text; *c; ++c)
        keys.push_back(ch(*c, c == text ? firstGap : gap));
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The badges the reader reports for these keys, in order.
QStringList badgesOf(const std::vector<Key> &keys)
{
    // A fresh reader per sequence, so no run carries over between cases. Times start at 100000 ms
    // and grow by each key's gap.
    TBadgeReader reader;
    QStringList badges;
    qint64 at = 100000;
    for (const Key &k : keys) {
        at += k.gapMs;
        // Only a key that completes a run returns a badge; every other key returns nothing.
        if (const std::optional<QString> badge = reader.KeyPressed(k.key, k.text, k.autoRepeat, at))
            badges << *badge;
    }
    return badges;
}

}  // namespace

TEST(BadgeReader, AReadersRunEndedByEnterIsABadge)
{
    // A gap of exactly MaxGapMs still joins the run, one more millisecond starts a new one. The
    // cases expect 180 ms, a person's pace, to break every run.
    const qint64 reader = 8, limit = TBadgeReader::MaxGapMs, person = 180;
    struct Case {
        const char *what;
        std::vector<Key> keys;
        QStringList badges;
    };
    const std::vector<Case> cases = {
        {"reader pace", typed("1042", reader) + std::vector<Key>{enter(reader)}, {QStringLiteral("1042")}},
        {"letters and dashes", typed("AB-7c9", reader) + std::vector<Key>{enter(reader)}, {QStringLiteral("AB-7c9")}},
        {"every gap at the limit", typed("1042", limit) + std::vector<Key>{enter(limit)}, {QStringLiteral("1042")}},
        {"one gap over the limit: a new run",
         typed("100", reader) + typed("4242", reader, limit + 1) + std::vector<Key>{enter(reader)},
         {QStringLiteral("4242")}},
        {"slow typing", typed("1042", person) + std::vector<Key>{enter(person)}, {}},
        {"fast keys, slow Enter", typed("1042", reader) + std::vector<Key>{enter(limit + 1)}, {}},
        {"a person's keys, then a badge",
         typed("77", person) + typed("1042", reader, person) + std::vector<Key>{enter(reader)},
         {QStringLiteral("1042")}},
        {"lone Enter", {enter(1000)}, {}},
        {"Enter right after Enter", {enter(1000), enter(reader)}, {}},
        {"too short", typed("42", reader) + std::vector<Key>{enter(reader)}, {}},
        {"Escape inside the run",
         typed("10", reader) + std::vector<Key>{Key{Qt::Key_Escape, QStringLiteral("\x1b"), reader}} + typed("42", reader, reader)
             + std::vector<Key>{enter(reader)},
         {}},
        {"a blank inside the run",
         typed("10", reader) + std::vector<Key>{Key{Qt::Key_Space, QStringLiteral(" "), reader}} + typed("42", reader, reader)
             + std::vector<Key>{enter(reader)},
         {}},
        {"Shift for capitals takes no part",
         std::vector<Key>{Key{Qt::Key_Shift, QString(), 1000}} + typed("AB12", reader, reader) + std::vector<Key>{enter(reader)},
         {QStringLiteral("AB12")}},
        {"a key held down",
         typed("1", person) + std::vector<Key>{Key{'1', QStringLiteral("1"), 30, true}, Key{'1', QStringLiteral("1"), 30, true}}
             + std::vector<Key>{enter(20)},
         {}},
        {"two badges in a row",
         typed("1042", reader) + std::vector<Key>{enter(reader)} + typed("2000", reader, 600) + std::vector<Key>{enter(reader)},
         {QStringLiteral("1042"), QStringLiteral("2000")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(badgesOf(c.keys), c.badges) << c.what;

    // Longer than the column can hold: no badge (a stuck key, not a number).
    std::string overlong(TBadgeReader::MaxLength + 1, '7');
    // One digit over MaxLength gives no badge; exactly MaxLength gives the whole number.
    EXPECT_EQ(badgesOf(typed(overlong.c_str(), reader) + std::vector<Key>{enter(reader)}), QStringList());
    std::string longest(TBadgeReader::MaxLength, '7');
    EXPECT_EQ(badgesOf(typed(longest.c_str(), reader) + std::vector<Key>{enter(reader)}), QStringList{QString::fromStdString(longest)});
}

TEST(BadgeMatch, OneEmployeeOpensTheMeasurementAnythingElseANotice)
{
    struct Case {
        QList<int> found;
        bool fromServer;
        BadgeMatch::Kind kind;
        const char *title;
    };
    const std::vector<Case> cases = {
        {{107}, true, BadgeMatch::Kind::Employee, ""},
        {{107}, false, BadgeMatch::Kind::Employee, ""},
        {{}, true, BadgeMatch::Kind::Unknown, "Ausweis unbekannt"},
        {{107, 108}, true, BadgeMatch::Kind::Ambiguous, "Ausweis nicht eindeutig"},
        {{107, 108}, false, BadgeMatch::Kind::Ambiguous, "Ausweis nicht eindeutig"},
        // Away from the server, a number the last load does not know may still be valid.
        {{}, false, BadgeMatch::Kind::Unreachable, "Ausweis kann nicht geprüft werden"},
    };
    for (const Case &c : cases) {
        // An empty list means Unknown only when the server answered. From the last lists it means
        // Unreachable, because the number may belong to someone those lists lack.
        const BadgeMatch match = BadgeMatch::Of(c.found, c.fromServer);
        EXPECT_EQ(match.kind, c.kind) << c.title;
        EXPECT_EQ(match.Title(), QString::fromUtf8(c.title));
        // Every kind but Employee carries a text for its notice.
        EXPECT_EQ(match.Text().isEmpty(), c.kind == BadgeMatch::Kind::Employee);
        if (c.kind == BadgeMatch::Kind::Employee) {
            EXPECT_EQ(match.id, 107);
        }
    }
}

TEST(Roster, KnowsBadgeNumbersOfEveryDepartmentItLoaded)
{
    // ContactMatches defaults to 1; 203 gets 2, which keeps it out of every badge answer.
    const auto row = [](int id, const QString &number, int matches = 1) {
        EmployeeRow r;
        r.Id = id;
        r.Personalnummer = number;
        r.ContactMatches = matches;
        return r;
    };
    TRoster roster;
    // "0815" appears in both departments, so the lookup must search all loaded departments and
    // return both ids, in an order the test sorts away.
    roster.SetDepartment(QStringLiteral("SMD / AOI"), {row(101, QStringLiteral("1001")), row(102, QStringLiteral("0815"))});
    roster.SetDepartment(QStringLiteral("Lager"),
                         {row(201, QStringLiteral("2001")), row(202, QStringLiteral("0815")), row(203, QStringLiteral("3003"), 2)});
    EXPECT_EQ(roster.EmployeesWithBadge(QStringLiteral("2001")), QList<int>{201});
    QList<int> both = roster.EmployeesWithBadge(QStringLiteral("0815"));
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (QList<int>{102, 202}));
    // Numbers match as exact text: "815" does not find "0815", and an empty number finds nobody.
    EXPECT_TRUE(roster.EmployeesWithBadge(QStringLiteral("815")).isEmpty());
    EXPECT_TRUE(roster.EmployeesWithBadge(QStringLiteral("3003")).isEmpty());  // the grid does not show them
    EXPECT_TRUE(roster.EmployeesWithBadge(QString()).isEmpty());
}
