#pragma once
// Employee photos decoded to the size of their slot, kept per employee and photo version,
// so that a reload whose photos have not changed fetches and decodes nothing. Only the
// slot-sized pictures are kept, never the photo's bytes, and only up to a limit in bytes:
// beyond it the photos not shown for the longest time are dropped. A photo that cannot
// be decoded is remembered too, so its warning is given once per version.
//
// Versions come from the server (the MD5 of the photo's bytes). A database that keeps no
// versions gives empty ones; such photos are fetched again after a few minutes.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

class TPhotoCache {
public:
    struct Entry {
        QString Version;
        QSize Size;
        QImage Image;   // null when decoding failed
        QString Error;  // the decoder's message when it failed
        qint64 FetchedAtMs = 0;
        quint64 LastUse = 0;
    };

    static constexpr qint64 DefaultLimitBytes = 64 * 1024 * 1024;
    static constexpr qint64 RefetchWithoutVersionMs = 5 * 60 * 1000;

    // Decodes JPEG bytes to exactly targetSize (stretched, like the photo control).
    static QImage Decode(const QByteArray &bytes, const QSize &targetSize, QString *error);

    explicit TPhotoCache(qint64 limitBytes = DefaultLimitBytes) : m_limitBytes(limitBytes) {}

    // True when the photo must be fetched: unknown, another version or size, or kept
    // without a version for longer than RefetchWithoutVersionMs.
    bool NeedsFetch(int employeeId, const QString &version, const QSize &size, qint64 nowMs) const;
    void Put(int employeeId, const QString &version, const QSize &size, const QImage &image, const QString &error, qint64 nowMs);
    // The kept photo, marked as just used; nullptr when none is kept.
    const Entry *Find(int employeeId);

    void Forget(int employeeId);
    void Clear();
    int Size() const { return int(m_entries.size()); }
    qint64 Bytes() const { return m_bytes; }
    qint64 LimitBytes() const { return m_limitBytes; }

private:
    void evictBeyondLimit();

    QHash<int, Entry> m_entries;
    qint64 m_limitBytes;
    qint64 m_bytes = 0;
    quint64 m_useCounter = 0;
};
