#pragma once
// Slot-sized pictures with the grain of a camera photo, so that their compressed size is
// that of real ones (a flat colour compresses to almost nothing).

#include <QImage>
#include <QSize>

QImage GrainyPicture(const QSize &size, int seed);
