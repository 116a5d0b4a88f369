/*
 * Keeps each employee's slot picture compressed and, within a second bound, decoded, and evicts by
 * a use counter that Put, Find and Lookup raise. Put replaces an entry, compressing the image when
 * no picture is given; Find decodes on the caller's thread, while Lookup and PutDecoded let
 * decoding run elsewhere. Two running byte totals follow every insertion, decoding and removal,
 * and evictBeyondLimits drops rebuildable decoded images before whole entries, never the entry it
 * is told to keep.
 */
#include "employees/PhotoCache.h"

#include "employees/SlotPicture.h"

#include <QBuffer>
#include <QImageReader>

QImage TPhotoCache::Decode(const QByteArray &bytes, const QSize &targetSize, QString *error)
{
    QByteArray data = bytes;  // shares, no copy
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Applies the orientation stored in the photo, so a camera photo shows the right way up.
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
    // The decoder may not hit the scaled size exactly, so the result is stretched to it
    // afterwards.
    if (targetSize.isValid() && image.size() != targetSize)
        image = image.scaled(targetSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool TPhotoCache::NeedsFetch(int employeeId, const QString &version, const QSize &size, qint64 nowMs) const
{
    const auto it = m_entries.constFind(employeeId);
    if (it == m_entries.cend() || it->Version != version || it->Size != size)
        return true;
    // Same version and size: only a versionless entry is fetched again, e.g. fetched at 0 ms and
    // asked at 300000 ms gives 300000 >= RefetchWithoutVersionMs, so true.
    return version.isEmpty() && nowMs - it->FetchedAtMs >= RefetchWithoutVersionMs;
}

void TPhotoCache::Put(int employeeId, const QString &version, const QSize &size, const QImage &image, const QString &error, qint64 nowMs,
                      const QByteArray &picture)
{
    // Subtracts the old entry's bytes first, so the totals count each employee once.
    Forget(employeeId);
    Entry entry{version, size, image, error, picture, nowMs, ++m_useCounter};
    // A failed decode leaves Picture empty, so the entry costs no bytes but keeps its error.
    if (entry.Picture.isEmpty() && !image.isNull())
        entry.Picture = SlotPicture::Encode(image);
    m_pictureBytes += entry.Picture.size();
    m_decodedBytes += decodedBytesOf(entry);
    m_entries.insert(employeeId, entry);
    evictBeyondLimits(employeeId);
}

const TPhotoCache::Entry *TPhotoCache::Find(int employeeId)
{
    const auto it = m_entries.find(employeeId);
    if (it == m_entries.end())
        return nullptr;
    it->LastUse = ++m_useCounter;
    // Only an entry whose decoded image was dropped is decoded again; a failed photo has no
    // picture and stays null.
    if (it->Image.isNull() && !it->Picture.isEmpty()) {
        it->Image = SlotPicture::Decode(it->Picture);
        m_decodedBytes += decodedBytesOf(*it);
        evictBeyondLimits(employeeId);
    }
    return &*it;
}

const TPhotoCache::Entry *TPhotoCache::Lookup(int employeeId)
{
    const auto it = m_entries.find(employeeId);
    if (it == m_entries.end())
        return nullptr;
    it->LastUse = ++m_useCounter;
    return &*it;
}

const TPhotoCache::Entry *TPhotoCache::Peek(int employeeId) const
{
    const auto it = m_entries.constFind(employeeId);
    return it == m_entries.cend() ? nullptr : &*it;
}

bool TPhotoCache::PutDecoded(int employeeId, const QByteArray &picture, const QImage &image, bool ahead)
{
    const auto it = m_entries.find(employeeId);
    // Refused when the entry went, was replaced by another picture, or already holds an image.
    if (it == m_entries.end() || !it->AwaitsDecoding() || it->Picture != picture || image.isNull())
        return false;
    it->Image = image;
    m_decodedBytes += decodedBytesOf(*it);
    if (!ahead) {
        // Asked for by a slot: like Find, it stays whatever it pushes out.
        evictBeyondLimits(employeeId);
        return true;
    }
    // Nothing is spared and this entry's LastUse is not raised, so if it is the least recently
    // used it loses its image again; only decoded images go here, never whole entries.
    while (m_decodedBytes > m_decodedLimitBytes) {
        const auto oldest = longestUnused(-1, [](const Entry &e) { return !e.Image.isNull() && !e.Picture.isEmpty(); });
        if (oldest == m_entries.end())
            break;
        m_decodedBytes -= decodedBytesOf(*oldest);
        oldest->Image = QImage();
        if (oldest == it)
            return false;
    }
    return true;
}

void TPhotoCache::Forget(int employeeId)
{
    const auto it = m_entries.find(employeeId);
    if (it != m_entries.end())
        remove(it);
}

void TPhotoCache::Clear()
{
    m_entries.clear();
    m_pictureBytes = 0;
    m_decodedBytes = 0;
}

void TPhotoCache::remove(QHash<int, Entry>::iterator it)
{
    m_pictureBytes -= it->Picture.size();
    m_decodedBytes -= decodedBytesOf(*it);
    m_entries.erase(it);
}

// Scans every entry; LastUse values are unique, since each use takes a new counter value.
QHash<int, TPhotoCache::Entry>::iterator TPhotoCache::longestUnused(int except, const std::function<bool(const Entry &)> &wanted)
{
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it.key() != except && wanted(*it) && (oldest == m_entries.end() || it->LastUse < oldest->LastUse))
            oldest = it;
    }
    return oldest;
}

void TPhotoCache::evictBeyondLimits(int keep)
{
    // The entry just put or used always stays whole, even when it alone is beyond a bound.
    // First the decoded pictures that can be decoded again ...
    while (m_decodedBytes > m_decodedLimitBytes) {
        const auto oldest = longestUnused(keep, [](const Entry &e) { return !e.Image.isNull() && !e.Picture.isEmpty(); });
        if (oldest == m_entries.end())
            break;
        m_decodedBytes -= decodedBytesOf(*oldest);
        oldest->Image = QImage();
    }
    // ... then whole entries.
    while (Bytes() > m_limitBytes) {
        const auto oldest = longestUnused(keep, [](const Entry &) { return true; });
        if (oldest == m_entries.end())
            break;
        remove(oldest);
    }
}
