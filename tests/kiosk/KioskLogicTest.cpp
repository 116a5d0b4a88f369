/*
 * Checks the kiosk's pure logic with plain values and no database or widgets. It covers whether a
 * measurement text falls on the current calendar day and which frame colour follows from that. It
 * also covers how the department bar pages over its six buttons, how the employee grid pages in
 * blocks of 24, how the outage monitor spaces its retries and words the status line, and when the
 * cache figures go into the log. Each test builds its object, drives it step by step and compares
 * what comes back.
 */
#include "kiosk/logic/CacheFillReport.h"
#include "kiosk/logic/DepartmentTable.h"
#include "kiosk/logic/FrameColour.h"
#include "kiosk/logic/GridPages.h"
#include "kiosk/logic/OutageMonitor.h"
#include "tests/support/Seed.h"

#include <gtest/gtest.h>

TEST(FrameColour, OnlyTheCalendarDayCounts)
{
    // Only the date of this moment matters: the cases differ in day, year or validity, and the
    // time of day in the texts never changes the result.
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    // Same day at its first and last minute, and a date without a time, are green. The day before,
    // the day after, the same day a year earlier, an empty text, a text that is no date and an
    // impossible day in February are not.
    const std::pair<const char *, bool> cases[] = {
        {"13.12.2026 00:01:00", true},  {"13.12.2026 23:59:59", true},  {"13.12.2026", true}, {"12.12.2026 23:59:00", false},
        {"14.12.2026 00:00:00", false}, {"13.12.2025 10:00:00", false}, {"", false},          {"kein Datum", false},
        {"31.02.2026 10:00:00", false},
    };
    for (const auto &[text, green] : cases)
        EXPECT_EQ(TestedToday(QString::fromLatin1(text), now), green) << text;
    EXPECT_EQ(FrameColour(true), QColor(0, 128, 0));
    EXPECT_EQ(FrameColour(false), QColor(255, 0, 0));
}

TEST(DepartmentTable, PagingByCount)
{
    struct Case {
        int count;
        int pressesForward;
        int expectedOffset;
    };
    // With six buttons the offset stays 0 up to six departments. With 8 it stops at 8 − 6 = 2
    // however many presses follow, and with 12 ten presses stop at 12 − 6 = 6.
    for (const Case c : {Case{0, 3, 0}, Case{4, 2, 0}, Case{6, 1, 0}, Case{8, 2, 2}, Case{8, 3, 2}, Case{12, 10, 6}}) {
        QStringList names;
        for (int i = 1; i <= c.count; ++i)
            names << QStringLiteral("D%1").arg(i);
        TDepartmentTable table;
        table.Load(names);
        for (int i = 0; i < c.pressesForward; ++i)
            table.PageForward();
        EXPECT_EQ(table.Offset(), c.expectedOffset) << c.count << " departments";
        // Button 1 shows the entry at offset + 1, so entries are counted from 1 here.
        EXPECT_EQ(table.ButtonCaption(1), table.Entry(c.expectedOffset + 1));
        table.PageBack();
        // PageBack moves one step and never below 0: offset 2 becomes 1, offset 0 stays 0.
        EXPECT_EQ(table.Offset(), std::max(0, c.expectedOffset - 1));
    }
}

TEST(DepartmentTable, KeepsEveryDepartmentBeyondTen)
{
    QStringList names;
    for (int i = 1; i <= 14; ++i)
        names << QStringLiteral("D%1").arg(i);
    TDepartmentTable table;
    table.Load(names);
    for (int i = 0; i < 20; ++i)
        table.PageForward();
    // 14 departments and 20 presses stop at offset 14 − 6 = 8, so button 6 shows entry 14; asking
    // for entry 15, past the end, gives an empty string.
    EXPECT_EQ(table.ButtonCaption(6), QStringLiteral("D14"));
    EXPECT_EQ(table.Entry(15), QString());
}

TEST(GridPages, PagesOf24AndTheFirstPageAfterReset)
{
    QStringList ids;
    for (int i = 1; i <= 50; ++i)
        ids << QString::number(i);
    TGridPages pages;
    pages.SetEmployees(ids);
    // 50 ids in pages of 24 give 24, 24 and 2, so three pages.
    EXPECT_EQ(pages.PageCount(), 3);
    EXPECT_EQ(pages.Visible().size(), 24);
    EXPECT_TRUE(pages.Next());
    EXPECT_TRUE(pages.Next());
    // Two steps reach page index 2, which holds only ids 49 and 50; Next on the last page returns
    // false.
    EXPECT_EQ(pages.Visible(), (QStringList{QStringLiteral("49"), QStringLiteral("50")}));
    EXPECT_FALSE(pages.Next());
    pages.SetEmployees(ids.mid(0, 30));  // the department shrank: the last page that exists
    // 30 ids make only two pages (24 and 6), so page index 2 is pulled back to 1.
    EXPECT_EQ(pages.Page(), 1);
    pages.Reset();
    EXPECT_EQ(pages.Visible().first(), QStringLiteral("1"));
    // After Reset the first page is shown again and Previous there returns false.
    EXPECT_FALSE(pages.Previous());
}

TEST(OutageMonitor, ReportsOnceAndBacksOffUpToAMinute)
{
    TOutageMonitor monitor;
    qint64 t = 1000000;
    EXPECT_TRUE(monitor.MayTry(t));
    QList<int> intervals;
    // Each failure at t sets the next try: MayTry is false one millisecond before t + interval and
    // true at NextTryMs, which becomes the next t.
    for (int i = 0; i < 7; ++i) {
        monitor.Failed(QStringLiteral("EMyError: Can't connect"), t);
        intervals << monitor.RetrySeconds();
        EXPECT_FALSE(monitor.MayTry(t + monitor.RetrySeconds() * 1000 - 1));
        t = monitor.NextTryMs();
        EXPECT_TRUE(monitor.MayTry(t));
    }
    // The interval starts at 5 s, doubles on each failure and stops at 60: 5, 10, 20, 40, then 80
    // is held at 60.
    EXPECT_EQ(intervals, (QList<int>{5, 10, 20, 40, 60, 60, 60}));
    // German only, and never "in 0 s".
    EXPECT_EQ(monitor.StatusText(t - 12000), QStringLiteral("Keine Verbindung zur Datenbank – neuer Versuch in 12 s."));
    // 200 ms left is rounded up to 1 s.
    EXPECT_EQ(monitor.StatusText(t - 200), QStringLiteral("Keine Verbindung zur Datenbank – neuer Versuch in 1 s."));
    // At the due time the text says a retry is running instead of a count.
    EXPECT_EQ(monitor.StatusText(t), QStringLiteral("Keine Verbindung zur Datenbank – neuer Versuch läuft."));
    // Succeeded clears both the status line and the wait.
    monitor.Succeeded();
    EXPECT_TRUE(monitor.StatusText(t).isEmpty());
    EXPECT_TRUE(monitor.MayTry(t));
}

// The caches' figures go into the log when they changed, at most once a minute, and at once
// when a cache reaches its bound; nothing while they stay the same.
TEST(CacheFillReport, WritesChangedFiguresOnceAMinuteAndAtOnceWhenACacheIsFull)
{
    CacheFill fill;
    fill.DecodedLimitBytes = 1000 * 1024;
    fill.StoreInUse = true;
    fill.StoreLimitBytes = 100 * 1024;
    TCacheFillReport report;
    // Sets the figures for one moment and returns what Next would log then, or an empty string.
    // The file count follows the photo count, and the packed bytes are never set, hence "gepackt 0
    // KB".
    const auto step = [&](int photos, qint64 decodedKb, qint64 storeKb, qint64 atMs) {
        fill.Photos = photos;
        fill.DecodedBytes = decodedKb * 1024;
        fill.StoreBytes = storeKb * 1024;
        fill.StoreFiles = photos;
        return report.Next(fill, atMs);
    };
    // The first call always writes.
    EXPECT_EQ(step(10, 100, 10, 0), QStringLiteral("Zwischenspeicher: Fotos im Speicher 10 (gepackt 0 KB, entpackt 100 von 1000 KB); "
                                                   "Fotospeicher auf der Platte 10 Dateien (10 von 100 KB)."));
    // Figures changed, but only 30 s have passed since the last write.
    EXPECT_TRUE(step(20, 200, 20, 30000).isEmpty()) << "within the minute";
    // 60000 ms is a full minute after the write at 0, so the changed figures are written.
    EXPECT_FALSE(step(30, 300, 30, 60000).isEmpty());
    EXPECT_TRUE(step(30, 300, 30, 200000).isEmpty()) << "unchanged";
    // 950 of 1000 KB is already reported as full, and that line is written 1 ms after the previous
    // call.
    EXPECT_TRUE(step(40, 950, 50, 200001)
                    .endsWith(QStringLiteral("entpackt 950 von 1000 KB, voll); Fotospeicher auf der Platte 40 "
                                             "Dateien (50 von 100 KB).")))
        << "full: at once";
    // Still full, no newly full cache, and within the minute: nothing.
    EXPECT_TRUE(step(41, 960, 60, 200002).isEmpty()) << "still full, within the minute";
    // The disk store now reaches 95 of 100 KB and is newly full, so it is written at once.
    EXPECT_TRUE(step(42, 960, 95, 200003).endsWith(QStringLiteral("(95 von 100 KB, voll).")));
}
