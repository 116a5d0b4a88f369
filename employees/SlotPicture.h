#pragma once
// A photo as the station keeps it once it is decoded to the size of its slot: compressed
// (JPEG, a few tens of KB instead of the picture's hundreds), so that the pictures of a
// thousand people fit in memory and on the disk; decoded again in well under a
// millisecond when a slot shows it.

#include <QByteArray>
#include <QImage>

namespace SlotPicture {

// The picture as kept; empty when it cannot be encoded.
QByteArray Encode(const QImage &image);
// A kept picture back; null when the bytes are not one.
QImage Decode(const QByteArray &bytes);

}  // namespace SlotPicture
