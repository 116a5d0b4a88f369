/*
 * Tests TPictureBox: each box stretches its picture to its own size, a new picture or a new size
 * shows at once, a picture of exactly the box's size is drawn unscaled, and an SVG file is drawn
 * at every size.
 */
#include "platform/widgets/PictureBox.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage halves(Qt::GlobalColor left, Qt::GlobalColor right)
{
    // A 2 x 1 image, one colour per pixel, so that after stretching each half of the box shows a
    // single colour.
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixelColor(0, 0, left);
    image.setPixelColor(1, 0, right);
    return image;
}

QColor at(const QImage &shot, double x, double y)
{
    // Maps fractions 0..1 to pixel coordinates, so 0.05 and 0.95 sample well inside the left and
    // right halves whatever the box size.
    return shot.pixelColor(int(x * (shot.width() - 1)), int(y * (shot.height() - 1)));
}

}  // namespace

// Stretched pictures are drawn from copies kept per size; none may show a picture that
// has been replaced, or the size of another control.
TEST(PictureBox, StretchesEachPictureToItsOwnSizeAndShowsAReplacementAtOnce)
{
    const QImage redBlue = halves(Qt::red, Qt::blue);
    TPictureBox small, large;
    small.resize(40, 20);
    large.resize(200, 60);
    for (TPictureBox *box : {&small, &large}) {
        box->SetPicture(redBlue);
        const QImage shot = box->grab().toImage();
        EXPECT_EQ(at(shot, 0.05, 0.5), QColor(Qt::red)) << box->width();
        EXPECT_EQ(at(shot, 0.95, 0.5), QColor(Qt::blue)) << box->width();
    }
    small.SetPicture(halves(Qt::green, Qt::yellow));
    QImage shot = small.grab().toImage();
    EXPECT_EQ(at(shot, 0.05, 0.5), QColor(Qt::green));
    EXPECT_EQ(at(shot, 0.95, 0.5), QColor(Qt::yellow));
    // Resizing must rescale the current picture rather than reuse the copy made for 40 x 20.
    small.resize(80, 30);
    shot = small.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(80, 30));
    EXPECT_EQ(at(shot, 0.95, 0.5), QColor(Qt::yellow));

    // A picture of exactly the control's size is drawn as it is.
    QImage exact(80, 30, QImage::Format_RGB32);
    exact.fill(Qt::magenta);
    small.SetPicture(exact);
    EXPECT_EQ(at(small.grab().toImage(), 0.5, 0.5), QColor(Qt::magenta));
}

TEST(PictureBox, DrawsAPictureFileAtEverySize)
{
    TPictureBox box;
    box.SetPictureFile(QStringLiteral(":/pictures/cross_red.svg"));
    for (const QSize &size : {QSize(60, 60), QSize(120, 90)}) {
        box.resize(size);
        const QImage shot = box.grab().toImage();
        ASSERT_EQ(shot.size(), size);
        // Counts strongly red pixels; more than a twentieth of the area means that the cross was
        // drawn at this size.
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                red += shot.pixelColor(x, y).red() > 150 && shot.pixelColor(x, y).green() < 100 ? 1 : 0;
        EXPECT_GT(red, shot.width() * shot.height() / 20) << size.width();
    }
}
