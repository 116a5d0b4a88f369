// How long a pass counts where a site works in shifts: the kiosk's frame, the door's
// decision (EntryCheck, as the API answers a turnstile) and the overview's "Heute" all
// follow one ValidityRules, checked here with a fixed clock. The program runs in the
// Europe/Berlin time zone (set by CTest) so that the nights the clocks change are real.

#include "auswertung/queries/TodayOverview.h"
#include "config/ValiditySettings.h"
#include "employees/EntryCheck.h"
#include "employees/ValidityRule.h"
#include "kiosk/logic/FrameColour.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <map>
#include <vector>

namespace {

QDateTime at(int y, int m, int d, int hh, int mm)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm));
}

ValidityRules siteRules()
{
    ValiditySettings settings;
    settings.Schichtbeginn = {QTime(6, 0), QTime(14, 0), QTime(22, 0)};
    settings.Abteilungen << DepartmentShifts{QStringLiteral("Lager"), {QTime(7, 0), QTime(19, 0)}};
    return ValidityRules::From(settings);
}

struct Case {
    const char *department;
    QDateTime pass;
    QDateTime now;
    bool valid;
};

// The three places that say whether a pass counts, each asked through its own path.
bool frameGreen(const ValidityRules &rules, const Case &c)
{
    // The grid carries the date as text, as the server delivers it.
    const QString text = c.pass.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return FrameColour(rules.For(QString::fromUtf8(c.department)).Valid(text, c.now)) == QColor(0, 128, 0);
}

bool doorOpens(const ValidityRules &rules, const Case &c)
{
    EntryFacts facts;
    facts.LastPass = c.pass;
    facts.LastVerdict = c.pass;
    facts.LastVerdictPassed = true;
    return EntryCheck::Of(facts, rules.For(QString::fromUtf8(c.department)), c.now).Allowed;
}

bool heutePassed(const ValidityRules &rules, const Case &c)
{
    TodayEmployee e;
    e.id = 1;
    e.nachname = QStringLiteral("Huber");
    e.abteilung = QString::fromUtf8(c.department);
    e.lastMeasured = c.pass;
    e.lastVerdict = c.pass;
    e.verdicts = 1;
    const TodayOverview overview = TodayOverview::Build({e}, c.now, rules);
    EXPECT_TRUE(overview.shifts);
    return overview.passed == 1;
}

}  // namespace

TEST(ShiftValidity, TheZoneOfThisProgramChangesItsClocks)
{
    // The daylight-saving cases below mean nothing in a zone without summer time.
    ASSERT_EQ(at(2027, 3, 27, 22, 0).secsTo(at(2027, 3, 28, 6, 0)), 7 * 3600);
    ASSERT_EQ(at(2027, 10, 30, 22, 0).secsTo(at(2027, 10, 31, 6, 0)), 9 * 3600);
}

TEST(ShiftValidity, FrameDoorAndHeuteAgreeOnEveryShiftBoundary)
{
    const ValidityRules rules = siteRules();
    const std::vector<Case> cases = {
        // The early shift 06:00-14:00: a pass just before six belongs to the night shift.
        {"Montage", at(2027, 3, 10, 5, 50), at(2027, 3, 10, 5, 59), true},
        {"Montage", at(2027, 3, 10, 5, 50), at(2027, 3, 10, 6, 0), false},
        {"Montage", at(2027, 3, 10, 6, 0), at(2027, 3, 10, 6, 0), true},
        {"Montage", at(2027, 3, 10, 6, 0), at(2027, 3, 10, 13, 59), true},
        {"Montage", at(2027, 3, 10, 6, 0), at(2027, 3, 10, 14, 0), false},
        // The late shift 14:00-22:00.
        {"Montage", at(2027, 3, 10, 13, 59), at(2027, 3, 10, 14, 0), false},
        {"Montage", at(2027, 3, 10, 14, 0), at(2027, 3, 10, 21, 59), true},
        {"Montage", at(2027, 3, 10, 14, 0), at(2027, 3, 10, 22, 0), false},
        // The night shift 22:00-06:00 crosses midnight and counts until six.
        {"Montage", at(2027, 3, 10, 21, 55), at(2027, 3, 10, 22, 0), false},
        {"Montage", at(2027, 3, 10, 22, 0), at(2027, 3, 10, 23, 59), true},
        {"Montage", at(2027, 3, 10, 21, 55), at(2027, 3, 10, 21, 59), true},
        {"Montage", at(2027, 3, 10, 22, 5), at(2027, 3, 11, 5, 59), true},
        {"Montage", at(2027, 3, 10, 22, 5), at(2027, 3, 11, 6, 0), false},
        {"Montage", at(2027, 3, 11, 0, 30), at(2027, 3, 11, 5, 59), true},
        // A pass of the same shift a day earlier is not this shift.
        {"Montage", at(2027, 3, 9, 6, 30), at(2027, 3, 10, 6, 30), false},
        // A department with other starts (07:00, 19:00), its name matched without regard to case.
        {"Lager", at(2027, 3, 10, 6, 30), at(2027, 3, 10, 6, 59), true},
        {"Lager", at(2027, 3, 10, 6, 30), at(2027, 3, 10, 7, 0), false},
        {"lager", at(2027, 3, 10, 7, 0), at(2027, 3, 10, 18, 59), true},
        {"Lager", at(2027, 3, 10, 13, 0), at(2027, 3, 10, 14, 30), true},
        {"Lager", at(2027, 3, 10, 19, 0), at(2027, 3, 11, 6, 59), true},
        {"Lager", at(2027, 3, 10, 19, 0), at(2027, 3, 11, 7, 0), false},
        // The night the clocks go forward (28.03.2027, 02:00 -> 03:00): seven hours, still until six.
        {"Montage", at(2027, 3, 27, 22, 10), at(2027, 3, 28, 3, 0), true},
        {"Montage", at(2027, 3, 27, 22, 10), at(2027, 3, 28, 5, 59), true},
        {"Montage", at(2027, 3, 27, 22, 10), at(2027, 3, 28, 6, 0), false},
        {"Montage", at(2027, 3, 28, 1, 30), at(2027, 3, 28, 5, 59), true},
        // The night the clocks go back (31.10.2027, 03:00 -> 02:00): nine hours, until six.
        {"Montage", at(2027, 10, 30, 22, 10), at(2027, 10, 31, 5, 59), true},
        {"Montage", at(2027, 10, 30, 22, 10), at(2027, 10, 31, 6, 0), false},
        {"Montage", at(2027, 10, 31, 4, 0), at(2027, 10, 31, 5, 59), true},
        {"Lager", at(2027, 10, 30, 19, 10), at(2027, 10, 31, 6, 59), true},
        {"Lager", at(2027, 10, 30, 19, 10), at(2027, 10, 31, 7, 0), false},
        // A pass from a station whose clock runs ahead, but not one from the next shift.
        {"Montage", at(2027, 3, 10, 13, 58), at(2027, 3, 10, 13, 55), true},
        {"Montage", at(2027, 3, 10, 14, 1), at(2027, 3, 10, 13, 59), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: bestanden %2, jetzt %3")
                         .arg(QString::fromUtf8(c.department), c.pass.toString(Qt::ISODate), c.now.toString(Qt::ISODate))
                         .toStdString());
        EXPECT_EQ(frameGreen(rules, c), c.valid);
        EXPECT_EQ(doorOpens(rules, c), c.valid);
        EXPECT_EQ(heutePassed(rules, c), c.valid);
    }
}

TEST(ShiftValidity, APassCountsUntilTheNextShiftStartsAsTheClockShowsIt)
{
    const ValidityRules rules = siteRules();
    struct Until {
        const char *department;
        QDateTime pass;
        QDateTime until;
        qint64 shiftSeconds;  // how long the shift of the pass lasts
    };
    const std::vector<Until> cases = {
        {"Montage", at(2027, 3, 10, 5, 50), at(2027, 3, 10, 6, 0), 8 * 3600},
        {"Montage", at(2027, 3, 10, 6, 0), at(2027, 3, 10, 14, 0), 8 * 3600},
        {"Montage", at(2027, 3, 10, 21, 59), at(2027, 3, 10, 22, 0), 8 * 3600},
        {"Montage", at(2027, 3, 10, 22, 0), at(2027, 3, 11, 6, 0), 8 * 3600},
        {"Montage", at(2027, 3, 27, 23, 0), at(2027, 3, 28, 6, 0), 7 * 3600},
        {"Montage", at(2027, 10, 30, 23, 0), at(2027, 10, 31, 6, 0), 9 * 3600},
        {"Lager", at(2027, 3, 10, 6, 59), at(2027, 3, 10, 7, 0), 12 * 3600},
    };
    for (const Until &c : cases) {
        SCOPED_TRACE(c.pass.toString(Qt::ISODate).toStdString());
        const ValidityRule &rule = rules.For(QString::fromUtf8(c.department));
        EXPECT_EQ(rule.ValidUntil(c.pass), c.until);
        const ValidityRule::Period period = rule.PeriodOf(c.pass);
        EXPECT_EQ(period.Begin.secsTo(period.End), c.shiftSeconds);
        EXPECT_EQ(period.End, c.until);
        // The door's notice names the same moment.
        EntryFacts facts;
        facts.LastPass = c.pass;
        EXPECT_EQ(EntryCheck::Of(facts, rule, c.pass).ValidUntil, c.until);
    }
    // A night shift belongs to the day it began on.
    EXPECT_EQ(rules.Site().PeriodOf(at(2027, 3, 11, 3, 0)).Day, QDate(2027, 3, 10));
    EXPECT_EQ(rules.Site().PeriodOf(at(2027, 3, 11, 3, 0)).Start, QTime(22, 0));
}

TEST(ShiftValidity, TheDoorRefusesAGuestAFailureSinceAndAnExpiredPass)
{
    const ValidityRules rules = siteRules();
    const QDateTime pass = at(2027, 3, 10, 6, 10);
    const QDateTime now = at(2027, 3, 10, 9, 0);
    const auto check = [&](EntryFacts facts) { return EntryCheck::Of(facts, rules.For(QStringLiteral("Montage")), now).Why; };
    EntryFacts valid;
    valid.LastPass = pass;
    valid.LastVerdict = pass;
    valid.LastVerdictPassed = true;
    EXPECT_EQ(check(valid), EntryCheck::Reason::Valid);
    EntryFacts guest = valid;
    guest.Guest = true;
    EXPECT_EQ(check(guest), EntryCheck::Reason::Guest);
    EntryFacts failedSince = valid;
    failedSince.LastVerdict = pass.addSecs(600);
    failedSince.LastVerdictPassed = false;
    EXPECT_EQ(check(failedSince), EntryCheck::Reason::LastVerdictFailed);
    EntryFacts lastShift = valid;
    lastShift.LastPass = at(2027, 3, 10, 5, 50);
    lastShift.LastVerdict = lastShift.LastPass;
    EXPECT_EQ(check(lastShift), EntryCheck::Reason::Expired);
    EntryFacts noTest = valid;
    noTest.EsdTest = false;
    EXPECT_EQ(check(noTest), EntryCheck::Reason::NoEsdTest);
    EXPECT_EQ(check(EntryFacts()), EntryCheck::Reason::NeverPassed);
}

TEST(ShiftValidity, WithoutShiftsTheCalendarDayAndTheHoursStayAsTheyWere)
{
    const ValidityRules day = ValidityRules::From(ValiditySettings());
    EXPECT_FALSE(day.HasShifts());
    EXPECT_TRUE(day.For(QStringLiteral("Lager")).IsCalendarDay());
    ValiditySettings hoursSettings;
    hoursSettings.Stunden = 8;
    const ValidityRules hours = ValidityRules::From(hoursSettings);
    const QDateTime evening = at(2027, 3, 10, 21, 55);
    // The calendar day: 05:50 carries the whole day, yesterday evening nothing.
    EXPECT_TRUE(day.Site().Valid(at(2027, 3, 10, 5, 50), at(2027, 3, 10, 23, 59)));
    EXPECT_FALSE(day.Site().Valid(evening, at(2027, 3, 11, 0, 1)));
    EXPECT_EQ(day.Site().ValidUntil(evening), at(2027, 3, 11, 0, 0));
    // Hours: elapsed time, across midnight.
    EXPECT_TRUE(hours.Site().Valid(evening, at(2027, 3, 11, 5, 54)));
    EXPECT_FALSE(hours.Site().Valid(evening, at(2027, 3, 11, 5, 55)));
    EXPECT_EQ(hours.Site().ValidUntil(evening), at(2027, 3, 11, 5, 55));
    TodayEmployee e;
    e.lastMeasured = evening;
    EXPECT_FALSE(TodayOverview::Build({e}, at(2027, 3, 11, 1, 0), day).shifts);
    EXPECT_EQ(TodayOverview::Build({e}, at(2027, 3, 11, 1, 0), day).passed, 0);
    EXPECT_EQ(TodayOverview::Build({e}, at(2027, 3, 11, 1, 0), hours).passed, 1);
}

TEST(ShiftValidity, TheSettingsAreReadOrNamedAsAProblem)
{
    const auto read = [](std::map<QString, QString> keys, QList<QPair<QString, QString>> departments = {}) {
        return ValiditySettings::Read(
            [&](const QString &key) -> std::optional<QString> {
                const auto found = keys.find(key);
                return found == keys.end() ? std::nullopt : std::optional<QString>(found->second);
            },
            departments);
    };
    const ValiditySettings good = read({{QStringLiteral("Gueltigkeit"), QStringLiteral("schicht")},
                                        {QStringLiteral("Schichtbeginn"), QStringLiteral(" 22:00, 6:00,14:00")}},
                                       {{QStringLiteral("Lager"), QStringLiteral("19:00,07:00")}});
    EXPECT_TRUE(good.Problems.isEmpty()) << good.Problems.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ValiditySettings::StartsText(good.Schichtbeginn), QStringLiteral("06:00,14:00,22:00"));
    ASSERT_EQ(good.Abteilungen.size(), 1);
    EXPECT_EQ(ValiditySettings::StartsText(good.Abteilungen.first().Schichtbeginn), QStringLiteral("07:00,19:00"));

    struct Bad {
        std::map<QString, QString> keys;
        QList<QPair<QString, QString>> departments;
        const char *problem;
        bool shifts;  // what is left: a plan that cannot be used never leaves half of one behind
    };
    const std::vector<Bad> bad = {
        {{{QStringLiteral("Gueltigkeit"), QStringLiteral("Schicht")}}, {}, "Schichtbeginn fehlt", false},
        {{{QStringLiteral("Gueltigkeit"), QStringLiteral("Schicht")}, {QStringLiteral("Schichtbeginn"), QStringLiteral("06:00,24:00")}},
         {},
         "„24:00“ ist keine Uhrzeit",
         false},
        {{{QStringLiteral("Gueltigkeit"), QStringLiteral("Schicht")}, {QStringLiteral("Schichtbeginn"), QStringLiteral("06:00,6:00")}},
         {},
         "06:00 steht zweimal",
         false},
        {{{QStringLiteral("Gueltigkeit"), QStringLiteral("Tag")}}, {}, "ist nicht „Schicht“", false},
        {{{QStringLiteral("Schichtbeginn"), QStringLiteral("06:00")}}, {}, "wirkt nur mit Gueltigkeit=Schicht", false},
        {{}, {{QStringLiteral("Lager"), QStringLiteral("07:00")}}, "wirkt nur mit Schichten", false},
        {{{QStringLiteral("Gueltigkeit"), QStringLiteral("Schicht")},
          {QStringLiteral("Schichtbeginn"), QStringLiteral("06:00")},
          {QStringLiteral("Gueltigkeit_Stunden"), QStringLiteral("8")}},
         {},
         "schließen einander aus",
         true},
    };
    for (const Bad &b : bad) {
        const ValiditySettings s = read(b.keys, b.departments);
        SCOPED_TRACE(b.problem);
        EXPECT_TRUE(s.Problems.join(QLatin1Char('|')).contains(QString::fromUtf8(b.problem)))
            << s.Problems.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(s.Shifts(), b.shifts);
    }
}
