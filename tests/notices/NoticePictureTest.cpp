/*
 * Checks TNoticePicture: a missing resource gives an empty widget that still paints and clicks, a
 * click counts only when press and release both land on the picture, and the drawn SVG resources
 * are found.
 */
#include "notices/NoticeParts.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(NoticePicture, MissingFileLeavesAnEmptyBoxThatStillPaintsAndClicks)
{
    TNoticePicture picture(QStringLiteral(":/pictures/no_such_picture.svg"), Qt::AlignLeft | Qt::AlignTop);
    picture.resize(64, 44);
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_FALSE(picture.grab().isNull());
    // Rendered with no picture, the image stays fully transparent.
    EXPECT_EQ(picture.Render(QSize(10, 10)).pixelColor(5, 5).alpha(), 0);
    QSignalSpy clicks(&picture, &TNoticePicture::clicked);
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(NoticePicture, PressOnThePictureAndReleaseBesideItIsNoClick)
{
    TNoticePicture picture(QStringLiteral(":/pictures/cross_red.svg"), Qt::AlignLeft | Qt::AlignTop);
    picture.resize(64, 44);
    QSignalSpy clicks(&picture, &TNoticePicture::clicked);
    QTest::mousePress(&picture, Qt::LeftButton, {}, QPoint(5, 5));
    // The release at x = 200 lies outside the 64-pixel-wide picture.
    QTest::mouseRelease(&picture, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(clicks.count(), 0);
}

TEST(NoticePicture, DrawnPicturesAreFound)
{
    for (const char *name : {"cross_red", "check_green", "epa_warning_sign"}) {
        SCOPED_TRACE(name);
        TNoticePicture picture(QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(name)), Qt::AlignCenter);
        EXPECT_TRUE(picture.HasPicture());
    }
}
