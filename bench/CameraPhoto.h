#pragma once
// Photos as a camera delivers them: a portrait with soft light and sensor noise, saved as
// JPEG of quality 90. The noise makes them as large as real ones (a 12 MP photo is about
// 4 MB) and as slow to decode; a flat test picture would be a few kilobytes.

#include <QByteArray>
#include <QSize>

// Width x height for a photo of about this many megapixels, in the camera's 4:3.
QSize CameraPhotoSize(double megapixels);

// Distinct photos for distinct seeds; the same seed gives the same bytes.
QByteArray CameraPhoto(const QSize &size, int seed);
