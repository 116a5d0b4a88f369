/*
 * Generates synthetic camera photos. CameraPhotoSize maps a megapixel figure to a common camera
 * size, or to 4:3 otherwise. CameraPhoto paints a lit portrait of gradients, adds Gaussian noise
 * of standard deviation 11 to every channel of every pixel and encodes the result as JPEG of
 * quality 90. The seed picks the colours and seeds the noise generator.
 */
#include "bench/CameraPhoto.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <random>

QSize CameraPhotoSize(double megapixels)
{
    // The sizes cameras and phones use; anything else in 4:3.
    if (std::abs(megapixels - 0.3) < 0.05)
        return QSize(640, 480);
    if (std::abs(megapixels - 3) < 0.05)
        return QSize(2000, 1500);
    if (std::abs(megapixels - 12) < 0.05)
        return QSize(4000, 3000);
    // Example for 5 MP: sqrt(5e6 * 4 / 3) = 2581.99, which rounds to 2582, and 2581.99 * 3 / 4 =
    // 1936.49, which rounds to 1936.
    const double width = std::sqrt(megapixels * 1e6 * 4.0 / 3.0);
    return QSize(int(std::lround(width)), int(std::lround(width * 3.0 / 4.0)));
}

QByteArray CameraPhoto(const QSize &size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    {
        // Background, a face and shoulders in soft light.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = size.width(), h = size.height();
        QLinearGradient wall(0, 0, w, h);
        // The wall's hue moves 47 degrees per seed, wrapped into 0..359.
        wall.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 60, 200));
        wall.setColorAt(1, QColor::fromHsv((seed * 47 + 40) % 360, 90, 90));
        p.fillRect(image.rect(), wall);
        QRadialGradient body(w / 2, h * 1.1, w * 0.45);
        body.setColorAt(0, QColor::fromHsv((seed * 83) % 360, 160, 170));
        body.setColorAt(1, QColor::fromHsv((seed * 83) % 360, 180, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawEllipse(QPointF(w / 2, h * 1.05), w * 0.38, h * 0.42);
        QRadialGradient face(w * 0.47, h * 0.38, h * 0.32);
        face.setColorAt(0, QColor(236, 196, 170));
        face.setColorAt(1, QColor(150, 100, 80));
        p.setBrush(face);
        p.drawEllipse(QPointF(w / 2, h * 0.45), h * 0.22, h * 0.29);
    }
    // Sensor noise, different in every channel and pixel.
    std::mt19937 random(std::uint32_t(seed) * 2654435761u + 1);
    std::normal_distribution<float> noise(0.0f, 11.0f);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Each channel gets its own noise draw and is clamped back into 0..255.
            auto channel = [&](int v) { return std::clamp(int(std::lround(v + noise(random))), 0, 255); };
            line[x] = qRgb(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into the byte array through the buffer, at JPEG quality 90.
    image.save(&buffer, "JPEG", 90);
    return bytes;
}
