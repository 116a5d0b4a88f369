// The small picture the server keeps (SmallPicture) against the photo it was made from:
// a slot shows the same pixels either way, within what the station's own scaled decoding
// of the photo differs from the exact picture; what is no small picture of this station's
// making is not taken.

#include "employees/PhotoCache.h"
#include "employees/PhotoFetch.h"
#include "employees/SlotPicture.h"
#include "employees/SmallPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A camera photo's kind of picture: soft light, a face, sharp edges of clothing and
// writing, and sensor grain in every pixel.
QByteArray cameraLikePhoto(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = size.width(), h = size.height();
        QLinearGradient wall(0, 0, w, h);
        wall.setColorAt(0, QColor(190, 200, 215));
        wall.setColorAt(1, QColor(60, 70, 90));
        p.fillRect(image.rect(), wall);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 60, 120));
        p.drawEllipse(QPointF(w / 2, h * 1.05), w * 0.38, h * 0.42);
        QRadialGradient face(w * 0.47, h * 0.38, h * 0.32);
        face.setColorAt(0, QColor(236, 196, 170));
        face.setColorAt(1, QColor(150, 100, 80));
        p.setBrush(face);
        p.drawEllipse(QPointF(w / 2, h * 0.45), h * 0.22, h * 0.29);
        p.setPen(QPen(Qt::white, w / 200));
        for (int i = 0; i < 12; ++i)
            p.drawLine(QPointF(w * 0.2, h * (0.75 + i * 0.02)), QPointF(w * 0.8, h * (0.75 + i * 0.02)));
        QFont font;
        font.setPixelSize(int(h / 12));
        p.setFont(font);
        p.drawText(QRectF(0, h * 0.05, w, h / 8), Qt::AlignCenter, QStringLiteral("Teststation"));
    }
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto grain = [&](int v) { return std::clamp(v + int(random.bounded(17u)) - 8, 0, 255); };
            line[x] = qRgb(grain(qRed(line[x])), grain(qGreen(line[x])), grain(qBlue(line[x])));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// How far two pictures of one size are apart, per channel in levels of 0..255: the mean
// and the 99th percentile of the absolute differences.
struct Distance {
    double mean = 0;
    int p99 = 0;
};
Distance distance(const QImage &a, const QImage &b)
{
    EXPECT_EQ(a.size(), b.size());
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    std::vector<int> differences;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            for (const int d : {std::abs(qRed(p[column]) - qRed(q[column])), std::abs(qGreen(p[column]) - qGreen(q[column])),
                                std::abs(qBlue(p[column]) - qBlue(q[column]))}) {
                differences.push_back(d);
                sum += d;
            }
        }
    }
    if (differences.empty())
        return {};
    std::sort(differences.begin(), differences.end());
    return Distance{sum / double(differences.size()), differences[differences.size() * 99 / 100]};
}

// The exact picture of the photo in a slot: decoded whole, then scaled once.
QImage exactPicture(const QByteArray &photo, const QSize &slot)
{
    return QImage::fromData(photo, "JPEG").scaled(slot, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// The slots of the design (180 x 225), of a 1920 x 1080 screen, of a 1366 x 768 one and of
// the tests' 800 x 800 screen: from the small picture a slot is as close to what the
// photo gives as the photo's own scaled decoding is to the exact picture (plus the one
// compression of the small picture).
TEST(SmallPictureTest, FromThePhotoOrFromTheSmallPictureASlotShowsTheSamePixels)
{
    const QByteArray photo = cameraLikePhoto(QSize(2000, 1500));
    const QByteArray small = SmallPicture::Make(photo);
    ASSERT_FALSE(small.isEmpty());
    EXPECT_EQ(SlotPicture::Decode(small).size(), SmallPicture::Size());
    for (const QSize slot : {SmallPicture::Size(), QSize(178, 222), QSize(126, 158), QSize(75, 94)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(slot.width()).arg(slot.height()).toStdString());
        const QImage viaPhoto = TPhotoCache::Decode(photo, slot, nullptr);
        const FetchedPhotoImage viaSmall = DecodeSmallForSlot(FetchedSmallPicture{1, SmallPicture::VersionOf(photo), small}, slot);
        ASSERT_EQ(viaSmall.Image.size(), slot);
        EXPECT_TRUE(viaSmall.Error.isEmpty());
        // What the station's scaled decoding gives away against the exact picture, and
        // what one compression as the station keeps pictures gives away.
        const Distance scaler = distance(viaPhoto, exactPicture(photo, slot));
        const Distance compression = distance(SlotPicture::Decode(SlotPicture::Encode(viaPhoto)), viaPhoto);
        const Distance paths = distance(viaSmall.Image, viaPhoto);
        std::printf(
            "slot %dx%d: scaler %.2f mean / %d p99, compression %.2f / %d; small picture's way against the photo's %.2f / %d, "
            "against the exact picture %.2f / %d\n",
            slot.width(), slot.height(), scaler.mean, scaler.p99, compression.mean, compression.p99, paths.mean, paths.p99,
            distance(viaSmall.Image, exactPicture(photo, slot)).mean, distance(viaSmall.Image, exactPicture(photo, slot)).p99);
        EXPECT_LE(paths.mean, scaler.mean + compression.mean);
        EXPECT_LE(paths.p99, scaler.p99 + compression.p99);
        // The picture a station keeps of it is the small picture itself where the sizes agree.
        if (slot == SmallPicture::Size()) {
            EXPECT_EQ(viaSmall.Picture, small);
        }
    }
}

// A slot larger than the small picture takes the photo; bytes that are no small picture
// of this station's making are not taken, and say nothing (the photo is fetched then).
TEST(SmallPictureTest, WhatIsNoSmallPictureForThisSlotIsNotTaken)
{
    EXPECT_TRUE(SmallPicture::Fits(QSize(180, 225)));
    EXPECT_TRUE(SmallPicture::Fits(QSize(75, 94)));
    for (const QSize slot : {QSize(181, 225), QSize(180, 226), QSize(360, 450), QSize(), QSize(0, 0)})
        EXPECT_FALSE(SmallPicture::Fits(slot)) << slot.width() << "x" << slot.height();

    const QByteArray small = SmallPicture::Make(cameraLikePhoto(QSize(400, 300)));
    EXPECT_TRUE(DecodeSmallForSlot(FetchedSmallPicture{1, QString(), small}, QSize(240, 300)).Image.isNull());
    QImage other(90, 112, QImage::Format_RGB32);
    other.fill(Qt::blue);
    for (const QByteArray &bytes : {SlotPicture::Encode(other), QByteArray("kein Bild"), QByteArray()}) {
        const FetchedPhotoImage image = DecodeSmallForSlot(FetchedSmallPicture{1, QString(), bytes}, QSize(75, 94));
        EXPECT_TRUE(image.Image.isNull());
        EXPECT_TRUE(image.Error.isEmpty());
        EXPECT_TRUE(image.Picture.isEmpty());
    }
    EXPECT_TRUE(SmallPicture::Make(QByteArray("kein Bild")).isEmpty());
    // The version is the server's MD5(): lower-case hex of the bytes.
    EXPECT_EQ(SmallPicture::VersionOf(QByteArray("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}
