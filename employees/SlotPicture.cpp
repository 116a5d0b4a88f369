#include "employees/SlotPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace SlotPicture {
namespace {
// Indistinguishable from the decoded photo at slot size; higher only grows the bytes.
constexpr int kQuality = 92;
}  // namespace

QByteArray Encode(const QImage &image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kQuality);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

QImage Decode(const QByteArray &bytes)
{
    QByteArray data = bytes;  // shares, no copy
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

}  // namespace SlotPicture
