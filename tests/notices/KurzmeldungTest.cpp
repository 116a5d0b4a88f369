#include "notices/NoticeParts.h"
#include "notices/uFKurzmeldung.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

int Opacity(const QWidget &window)
{
    return qRound(window.windowOpacity() * 255);
}

}  // namespace

TEST(Kurzmeldung, FirstMessageIsShownWithOpacity230NotTheDesigns160)
{
    TFKurzmeldung message;
    EXPECT_EQ(Opacity(message), 160);
    message.Start(QStringLiteral("Gespeichert!"), QString());
    EXPECT_TRUE(message.isVisible());
    EXPECT_EQ(Opacity(message), 230);
    EXPECT_EQ(message.lbl0->text(), QStringLiteral("Gespeichert!"));
    EXPECT_TRUE(message.lbl1->text().isEmpty());
    EXPECT_FALSE(message.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(message.size(), QSize(309, 119));
}

TEST(Kurzmeldung, LayoutFollowsTheDesign)
{
    TFKurzmeldung message;
    EXPECT_EQ(message.JvSecretPanel2->geometry(), QRect(21, 19, 272, 89));
    EXPECT_EQ(message.JvSecretPanel1->geometry(), QRect(10, 11, 273, 89));
    EXPECT_EQ(message.Image1->geometry(), QRect(185, 25, 80, 40));
    EXPECT_EQ(message.lbl0->pos(), QPoint(11, 37));
    EXPECT_EQ(message.lbl1->pos(), QPoint(11, 65));
    EXPECT_EQ(message.lbl0->font().pixelSize(), 16);
    EXPECT_TRUE(message.lbl0->font().bold());
    EXPECT_EQ(message.lbl1->font().pixelSize(), 13);
    EXPECT_FALSE(message.lbl1->font().bold());
    EXPECT_EQ(message.lbl0->font().families().value(0), QStringLiteral("Tahoma"));
    // Outside the yellow panel and its shadow the window lets taps through.
    EXPECT_FALSE(message.mask().contains(QPoint(2, 2)));
    EXPECT_TRUE(message.mask().contains(message.JvSecretPanel1->geometry().center()));
}

TEST(Kurzmeldung, DisplayTimerRunsFromCreationAndClosesTheHiddenWindowQuietly)
{
    TFKurzmeldung message;
    EXPECT_TRUE(message.Timer1->isActive());
    EXPECT_EQ(message.Timer1->interval(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(!message.Timer1->isActive(), 5000);
    EXPECT_FALSE(message.isVisible());
    EXPECT_EQ(Opacity(message), 160);
}

TEST(Kurzmeldung, DisappearsOneSecondAfterTheSecondOfTwoStarts)
{
    TFKurzmeldung message;
    message.Start(QStringLiteral("Gespeichert!"), QString());
    QTest::qWait(600);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    message.Start(QStringLiteral("Gespeichert!"), QStringLiteral("Kontakt 17"));
    QTest::qWait(600);
    // 1200 ms after the first Start: the first second would have run out by now.
    if (sinceSecond.elapsed() < 950) {
        EXPECT_TRUE(message.isVisible());
    }
    EXPECT_EQ(message.lbl1->text(), QStringLiteral("Kontakt 17"));

    QTRY_VERIFY_WITH_TIMEOUT(!message.isVisible(), 5000);
    // Qt's coarse timers may fire up to five per cent early.
    EXPECT_GE(sinceSecond.elapsed(), 950);
    EXPECT_FALSE(message.Timer1->isActive());
}

TEST(Kurzmeldung, TimerTickClosesTheMessage)
{
    TFKurzmeldung message;
    message.Start(QStringLiteral("Gespeichert!"), QString());
    message.Timer1Timer();
    EXPECT_FALSE(message.isVisible());
    EXPECT_FALSE(message.Timer1->isActive());
}
