/*
 * Checks the EPA notice: it starts hidden with its picture loaded, covers the host window when
 * shown in front, fits the picture into the window, and closes when the picture is clicked.
 */
#include "notices/NoticeParts.h"
#include "notices/uFEPA_Hinweis.h"
#include "tests/support/LayerHost.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(EPA_Hinweis, CreatedHiddenWithThePictureFillingTheDesignFrame)
{
    LayerHost host(QSize(1024, 768));
    TFEPA_Hinweis notice;
    EXPECT_FALSE(notice.isVisible());
    EXPECT_TRUE(notice.Image1->HasPicture());
    notice.ShowInFront();
    // At 1024 x 768 the scale is min(1024 / 1920, 768 / 1080) = 0.533, so the design's 1080 rows
    // become 576 and leave (768 - 576) / 2 = 96 rows on each side.
    EXPECT_EQ(notice.geometry(), host.window.rect());
    // 1920 x 1080 scaled onto 1024 x 768: the full width, bars above and below.
    EXPECT_EQ(notice.Image1->geometry(), QRect(0, 96, 1024, 576));
}

TEST(EPA_Hinweis, ClickOnThePictureClosesTheNotice)
{
    LayerHost host;
    TFEPA_Hinweis notice;
    notice.ShowInFront();
    // The click is sent only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    QTest::mouseClick(notice.Image1, Qt::LeftButton, {}, notice.Image1->rect().center());
    EXPECT_FALSE(notice.isVisible());
}
