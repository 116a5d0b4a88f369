#pragma once
// Employee photos decoded to the size of their slot, kept per employee and photo version,
// so that a reload whose photos have not changed fetches and decodes nothing. Only
// slot-sized pictures are kept, never the photo's bytes.
//
// Two bounds in bytes: every entry keeps its picture compressed (SlotPicture, a few tens
// of KB, so that a site of a thousand people fits), and the decoded pictures of the
// entries used last are kept beside, up to DecodedLimitBytes; an entry whose decoded
// picture went is decoded again from its compressed one when a slot asks for it. Beyond
// LimitBytes (compressed and decoded together) the entries not used for the longest time
// are dropped. The grid never decodes on the screen's thread: it looks entries up as they
// are (Lookup) and has the compressed ones decoded on the worker pool (PutDecoded). A photo that cannot be decoded is remembered too, so its warning is given
// once per version.
//
// Versions come from the server (the MD5 of the photo's bytes). A database that keeps no
// versions gives empty ones; such photos are fetched again after a few minutes.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class TPhotoCache {
public:
    struct Entry {
        QString Version;
        QSize Size;
        QImage Image;        // null when decoding failed, or while only Picture is kept
        QString Error;       // the decoder's message when it failed
        QByteArray Picture;  // the picture compressed (SlotPicture); empty when there is none
        qint64 FetchedAtMs = 0;
        quint64 LastUse = 0;

        // Kept compressed only: the picture must be decoded before a slot can show it.
        bool AwaitsDecoding() const { return Image.isNull() && !Picture.isEmpty(); }
    };

    static constexpr qint64 DefaultLimitBytes = 64 * 1024 * 1024;
    static constexpr qint64 DefaultDecodedLimitBytes = 24 * 1024 * 1024;
    static constexpr qint64 RefetchWithoutVersionMs = 5 * 60 * 1000;

    // Decodes JPEG bytes to exactly targetSize (stretched, like the photo control).
    static QImage Decode(const QByteArray &bytes, const QSize &targetSize, QString *error);

    explicit TPhotoCache(qint64 limitBytes = DefaultLimitBytes, qint64 decodedLimitBytes = DefaultDecodedLimitBytes)
        : m_limitBytes(limitBytes), m_decodedLimitBytes(decodedLimitBytes)
    {
    }

    // True when the photo must be fetched: unknown, another version or size, or kept
    // without a version for longer than RefetchWithoutVersionMs.
    bool NeedsFetch(int employeeId, const QString &version, const QSize &size, qint64 nowMs) const;
    // picture: the image compressed, when the caller has it already (else it is
    // compressed here).
    void Put(int employeeId, const QString &version, const QSize &size, const QImage &image, const QString &error, qint64 nowMs,
             const QByteArray &picture = QByteArray());
    // The kept photo, marked as just used, its picture decoded; nullptr when none is kept.
    // Valid until the next change of the cache. Decodes on the caller's thread.
    const Entry *Find(int employeeId);
    // The kept photo as it is, marked as just used: its picture may await decoding.
    // Valid until the next change of the cache.
    const Entry *Lookup(int employeeId);
    // The same, without marking it as used.
    const Entry *Peek(int employeeId) const;
    // The picture decoded elsewhere from an entry's compressed one. Taken only while the
    // entry still holds exactly that compressed picture (a newer version may have come
    // meanwhile). ahead: decoded before a slot asked (a page next to the one shown); such
    // a picture never pushes out one used more recently, and is dropped itself instead.
    // Otherwise it stays, like one that Find decodes. True when it was taken.
    bool PutDecoded(int employeeId, const QByteArray &picture, const QImage &image, bool ahead);

    void Forget(int employeeId);
    void Clear();
    int Size() const { return int(m_entries.size()); }
    // Compressed and decoded pictures together.
    qint64 Bytes() const { return m_pictureBytes + m_decodedBytes; }
    qint64 DecodedBytes() const { return m_decodedBytes; }
    qint64 LimitBytes() const { return m_limitBytes; }
    qint64 DecodedLimitBytes() const { return m_decodedLimitBytes; }

private:
    static qint64 decodedBytesOf(const Entry &entry) { return entry.Image.sizeInBytes(); }
    void remove(QHash<int, Entry>::iterator it);
    // The entry used longest ago of those wanted, apart from except; end() when none.
    QHash<int, Entry>::iterator longestUnused(int except, const std::function<bool(const Entry &)> &wanted);
    void evictBeyondLimits(int keep);

    QHash<int, Entry> m_entries;
    qint64 m_limitBytes;
    qint64 m_decodedLimitBytes;
    qint64 m_pictureBytes = 0;
    qint64 m_decodedBytes = 0;
    quint64 m_useCounter = 0;
};
