/*
 * Draws a picture with a red ramp across, a green ramp down, a seed-set blue level and seeded
 * grain, so one seed always gives the same picture.
 */
#include "tests/employees/SlotPhotos.h"

#include <QRandomGenerator>

QImage GrainyPicture(const QSize &size, int seed)
{
    QRandomGenerator random(quint32(seed) * 7919u + 1);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // bounded(24) gives 0..23, so the grain runs from -12 to 11; qBound below keeps each
            // channel within 0..255.
            const int grain = int(random.bounded(24u)) - 12;
            line[x] = qRgb(qBound(0, (x * 255) / size.width() + grain, 255), qBound(0, (y * 255) / size.height() + grain, 255),
                           qBound(0, (seed * 37) % 256 + grain, 255));
        }
    }
    return image;
}
