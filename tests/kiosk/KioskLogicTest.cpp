#include "kiosk/logic/DepartmentTable.h"
#include "kiosk/logic/FrameColour.h"
#include "kiosk/logic/GridPages.h"
#include "kiosk/logic/OutageMonitor.h"
#include "employees/PhotoCache.h"
#include "tests/support/Seed.h"

#include <gtest/gtest.h>

TEST(FrameColour, OnlyTheCalendarDayCounts)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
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
    for (const Case c : {Case{0, 3, 0}, Case{4, 2, 0}, Case{6, 1, 0}, Case{8, 2, 2}, Case{8, 3, 2}, Case{12, 10, 6}}) {
        QStringList names;
        for (int i = 1; i <= c.count; ++i)
            names << QStringLiteral("D%1").arg(i);
        TDepartmentTable table;
        table.Load(names);
        for (int i = 0; i < c.pressesForward; ++i)
            table.PageForward();
        EXPECT_EQ(table.Offset(), c.expectedOffset) << c.count << " departments";
        EXPECT_EQ(table.ButtonCaption(1), table.Entry(c.expectedOffset + 1));
        table.PageBack();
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
    EXPECT_EQ(pages.PageCount(), 3);
    EXPECT_EQ(pages.Visible().size(), 24);
    EXPECT_TRUE(pages.Next());
    EXPECT_TRUE(pages.Next());
    EXPECT_EQ(pages.Visible(), (QStringList{QStringLiteral("49"), QStringLiteral("50")}));
    EXPECT_FALSE(pages.Next());
    pages.SetEmployees(ids.mid(0, 30));  // the department shrank: the last page that exists
    EXPECT_EQ(pages.Page(), 1);
    pages.Reset();
    EXPECT_EQ(pages.Visible().first(), QStringLiteral("1"));
    EXPECT_FALSE(pages.Previous());
}

TEST(OutageMonitor, ReportsOnceAndBacksOffUpToAMinute)
{
    TOutageMonitor monitor;
    QDateTime t(QDate(2026, 12, 13), QTime(8, 0));
    EXPECT_TRUE(monitor.MayTry(t));
    QList<int> intervals;
    for (int i = 0; i < 7; ++i) {
        monitor.Failed(QStringLiteral("EMyError: Can't connect"), t);
        intervals << monitor.RetrySeconds();
        EXPECT_FALSE(monitor.MayTry(t.addSecs(monitor.RetrySeconds() - 1)));
        t = monitor.NextTry();
        EXPECT_TRUE(monitor.MayTry(t));
    }
    EXPECT_EQ(intervals, (QList<int>{5, 10, 20, 40, 60, 60, 60}));
    // German only, and never "in 0 s".
    EXPECT_EQ(monitor.StatusText(t.addSecs(-12)), QStringLiteral("Keine Verbindung zur Datenbank – neuer Versuch in 12 s."));
    EXPECT_EQ(monitor.StatusText(t), QStringLiteral("Keine Verbindung zur Datenbank – neuer Versuch läuft."));
    monitor.Succeeded();
    EXPECT_TRUE(monitor.StatusText(t).isEmpty());
    EXPECT_TRUE(monitor.MayTry(t));
}

TEST(PhotoCache, DecodesToSlotSizeAndFetchesOnlyAChangedVersion)
{
    const QSize slot(180, 225);
    QString error;
    const QImage decoded = TPhotoCache::Decode(MakeJpeg(800, 600), slot, &error);
    EXPECT_EQ(decoded.size(), slot);
    EXPECT_TRUE(TPhotoCache::Decode(QByteArray("kein Bild"), slot, &error).isNull());
    EXPECT_FALSE(error.isEmpty());

    TPhotoCache cache;
    EXPECT_TRUE(cache.NeedsFetch(7, QStringLiteral("v1"), slot, 0));
    cache.Put(7, QStringLiteral("v1"), slot, decoded, QString(), 0);
    struct Case {
        const char *what;
        QString version;
        QSize size;
        qint64 nowMs;
        bool fetch;
    };
    const qint64 later = TPhotoCache::RefetchWithoutVersionMs;
    for (const Case &c :
         {Case{"same version", QStringLiteral("v1"), slot, later * 10, false}, Case{"changed photo", QStringLiteral("v2"), slot, 0, true},
          Case{"other slot size", QStringLiteral("v1"), QSize(90, 112), 0, true}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cache.NeedsFetch(7, c.version, c.size, c.nowMs), c.fetch);
    }

    // Without versions from the server, a photo is fetched again after a few minutes.
    cache.Put(8, QString(), slot, decoded, QString(), 1000);
    EXPECT_FALSE(cache.NeedsFetch(8, QString(), slot, 1000 + later - 1));
    EXPECT_TRUE(cache.NeedsFetch(8, QString(), slot, 1000 + later));
}

TEST(PhotoCache, KeepsOnlyUpToItsLimitDroppingTheLongestUnused)
{
    const QImage photo(180, 225, QImage::Format_RGB32);
    TPhotoCache cache(photo.sizeInBytes() * 3);
    for (int id = 1; id <= 3; ++id)
        cache.Put(id, QStringLiteral("v"), photo.size(), photo, QString(), 0);
    ASSERT_NE(cache.Find(1), nullptr);  // 1 was just used; 2 is now the longest unused
    cache.Put(4, QStringLiteral("v"), photo.size(), photo, QString(), 0);
    EXPECT_EQ(cache.Size(), 3);
    EXPECT_EQ(cache.Find(2), nullptr);
    EXPECT_NE(cache.Find(1), nullptr);
    EXPECT_LE(cache.Bytes(), cache.LimitBytes());

    cache.Forget(1);
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Bytes(), photo.sizeInBytes() * 2);
}
