/*
 * Tests the short message TFKurzmeldung. Start sets a bold first line and an optional second line,
 * raises the opacity from 160 to 230, and centres a 309 x 119 design scaled to the host window. A
 * one-second Timer1 runs from construction and is restarted by each Start; its tick, or a direct
 * call to Timer1Timer, hides the message and stops the timer. Taps outside the panel and its
 * shadow pass through the window's mask.
 */
#include "notices/NoticeParts.h"
#include "notices/uFKurzmeldung.h"
#include "tests/support/LayerHost.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(Kurzmeldung, FirstMessageIsShownWithOpacity230NotTheDesigns160)
{
    LayerHost host;
    TFKurzmeldung message;
    EXPECT_EQ(message.Opacity(), 160);
    message.Start(QStringLiteral("Gespeichert!"), QString());
    EXPECT_TRUE(message.isVisible());
    EXPECT_EQ(message.Opacity(), 230);
    EXPECT_EQ(message.lbl0->text(), QStringLiteral("Gespeichert!"));
    EXPECT_TRUE(message.lbl1->text().isEmpty());
    EXPECT_EQ(message.Host(), &host.window);
}

TEST(Kurzmeldung, LayoutFollowsTheDesignInTheMiddleOfTheScreen)
{
    LayerHost host(QSize(1920, 1080));
    TFKurzmeldung message;
    message.Start(QStringLiteral("Gespeichert!"), QString());
    // The message's 309 x 119 design, centred on the window.
    const QPoint corner((1920 - 309) / 2, (1080 - 119) / 2);
    EXPECT_EQ(message.JvSecretPanel2->geometry(), QRect(21, 19, 272, 89).translated(corner));
    EXPECT_EQ(message.JvSecretPanel1->geometry(), QRect(10, 11, 273, 89).translated(corner));
    // Image1 is not shifted by the corner because its position is relative to its parent, unlike
    // the two panels.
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

TEST(Kurzmeldung, ScalesWithTheScreenAndStaysInItsMiddle)
{
    for (const QSize &size : {QSize(1024, 768), QSize(1366, 768), QSize(1280, 1024), QSize(3840, 2160)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        LayerHost host(size);
        TFKurzmeldung message;
        message.Start(QStringLiteral("Gespeichert!"), QStringLiteral("Kontakt 17"));
        const double scale = std::min(size.width() / 1920.0, size.height() / 1080.0);
        // The message (panel and shadow, 10..293 x 11..108 of its 309 x 119) around the centre.
        const QRect both = message.JvSecretPanel1->geometry().united(message.JvSecretPanel2->geometry());
        // The centre of panel and shadow relative to the design's centre is ((10 + 293) / 2 -
        // 154.5, (11 + 108) / 2 - 59.5) = (-3, 0). The scaled offset is subtracted so that the
        // result should land on the window's centre.
        const QPointF designCentre((10 + 293) / 2.0 - 309 / 2.0, (11 + 108) / 2.0 - 119 / 2.0);
        const QPointF centre = QRectF(both).center() - designCentre * scale;
        // Two pixels are allowed for rounding of the scaled positions and sizes.
        EXPECT_LE(std::abs(centre.x() - size.width() / 2.0), 2.0);
        EXPECT_LE(std::abs(centre.y() - size.height() / 2.0), 2.0);
        EXPECT_LE(std::abs(message.JvSecretPanel1->width() - 273 * scale), 1.0);
        for (QLabel *label : {message.lbl0, message.lbl1})
            EXPECT_TRUE(message.JvSecretPanel1->rect().contains(label->geometry())) << label->objectName().toStdString();
    }
}

TEST(Kurzmeldung, DisplayTimerRunsFromCreationAndClosesTheHiddenWindowQuietly)
{
    TFKurzmeldung message;
    // The timer already runs after construction, before any Start.
    EXPECT_TRUE(message.Timer1->isActive());
    EXPECT_EQ(message.Timer1->interval(), 1000);
    // When it fires on a message that was never started, the message stays hidden and keeps
    // opacity 160.
    QTRY_VERIFY_WITH_TIMEOUT(!message.Timer1->isActive(), 5000);
    EXPECT_FALSE(message.isVisible());
    EXPECT_EQ(message.Opacity(), 160);
}

TEST(Kurzmeldung, DisappearsOneSecondAfterTheSecondOfTwoStarts)
{
    TFKurzmeldung message;
    message.Start(QStringLiteral("Gespeichert!"), QString());
    QTest::qWait(600);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    // This second Start, about 600 ms after the first, must restart the one-second countdown.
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
    // Calling the slot directly has the same effect as a tick of the timer.
    message.Timer1Timer();
    EXPECT_FALSE(message.isVisible());
    EXPECT_FALSE(message.Timer1->isActive());
}
