#include "employees/PhotoCache.h"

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
        // The decoder only says it could not read; an empty photo is told as such.
        if (error)
            *error = bytes.isEmpty() ? QStringLiteral("Das Foto enthält keine Daten (0 Bytes).") : reader.errorString();
        return QImage();
    }
    if (targetSize.isValid() && image.size() != targetSize)
        image = image.scaled(targetSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool TPhotoCache::NeedsFetch(int employeeId, const QString &version, const QSize &size, qint64 nowMs) const
{
    const auto it = m_entries.constFind(employeeId);
    if (it == m_entries.cend() || it->Version != version || it->Size != size)
        return true;
    return version.isEmpty() && nowMs - it->FetchedAtMs >= RefetchWithoutVersionMs;
}

void TPhotoCache::Put(int employeeId, const QString &version, const QSize &size, const QImage &image, const QString &error, qint64 nowMs)
{
    Forget(employeeId);
    Entry entry{version, size, image, error, nowMs, ++m_useCounter};
    m_bytes += image.sizeInBytes();
    m_entries.insert(employeeId, entry);
    evictBeyondLimit();
}

const TPhotoCache::Entry *TPhotoCache::Find(int employeeId)
{
    const auto it = m_entries.find(employeeId);
    if (it == m_entries.end())
        return nullptr;
    it->LastUse = ++m_useCounter;
    return &*it;
}

void TPhotoCache::Forget(int employeeId)
{
    const auto it = m_entries.find(employeeId);
    if (it == m_entries.end())
        return;
    m_bytes -= it->Image.sizeInBytes();
    m_entries.erase(it);
}

void TPhotoCache::Clear()
{
    m_entries.clear();
    m_bytes = 0;
}

void TPhotoCache::evictBeyondLimit()
{
    // The newest entry always stays, even when it alone is larger than the limit.
    while (m_bytes > m_limitBytes && m_entries.size() > 1) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->LastUse < oldest->LastUse)
                oldest = it;
        }
        m_bytes -= oldest->Image.sizeInBytes();
        m_entries.erase(oldest);
    }
}
