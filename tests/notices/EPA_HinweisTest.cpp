#include "notices/NoticeParts.h"
#include "notices/uFEPA_Hinweis.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(EPA_Hinweis, CreatedHiddenWithThePictureFillingTheWindow)
{
    TFEPA_Hinweis notice;
    EXPECT_FALSE(notice.isVisible());
    EXPECT_TRUE(notice.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(notice.size(), QSize(1920, 1080));
    EXPECT_EQ(notice.Image1->geometry(), notice.rect());
    EXPECT_TRUE(notice.Image1->HasPicture());
}

TEST(EPA_Hinweis, ClickOnThePictureClosesTheNotice)
{
    TFEPA_Hinweis notice;
    notice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice));
    QTest::mouseClick(notice.Image1, Qt::LeftButton, {}, notice.Image1->rect().center());
    EXPECT_FALSE(notice.isVisible());
}
