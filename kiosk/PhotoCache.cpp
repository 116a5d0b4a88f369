/*
 * Decode reads JPEG bytes from memory straight at the slot's size. Photo keeps one entry per
 * employee and decodes again only when the bytes or the target size differ, and this applies to
 * failed decodes as well.
 */
#include "kiosk/PhotoCache.h"

#include <QBuffer>
#include <QImageReader>

QImage TPhotoCache::Decode(const QByteArray &bytes, const QSize &targetSize, QString *error)
{
    QByteArray data = bytes;  // shares, no copy
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    // The decoder scales while decoding, which is far cheaper than decoding the full
    // camera picture and shrinking it afterwards.
    if (targetSize.isValid())
        reader.setScaledSize(targetSize);
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return QImage();
    }
    // If the reader returned another size, the picture is stretched to exactly targetSize,
    // ignoring its aspect ratio.
    if (targetSize.isValid() && image.size() != targetSize)
        image = image.scaled(targetSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

TPhotoCache::Result TPhotoCache::Photo(const QString &employeeId, const QByteArray &bytes, const QSize &targetSize)
{
    auto it = m_entries.find(employeeId);
    // A hit needs the same size and identical bytes. A remembered failure comes back with fresh
    // false too, so the caller warns only once.
    if (it != m_entries.end() && it->size == targetSize && it->bytes == bytes)
        return Result{it->image, it->error, false};
    Entry entry;
    entry.bytes = bytes;
    entry.size = targetSize;
    entry.image = Decode(bytes, targetSize, &entry.error);
    // Replaces any earlier entry of this employee, so each employee keeps at most one entry.
    m_entries.insert(employeeId, entry);
    return Result{entry.image, entry.error, true};
}
