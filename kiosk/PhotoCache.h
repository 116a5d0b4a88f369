#pragma once
// Decodes employee photos straight to the size of their slot and keeps the result per
// employee, so that a reload whose photo bytes have not changed decodes nothing. A photo
// that cannot be decoded is remembered too: its warning is given once, not on every
// reload.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

class TPhotoCache {
public:
    struct Result {
        QImage image;       // null when decoding failed
        QString error;      // the decoder's message when it failed
        bool fresh = false; // decoded now (false: taken from the cache)
    };

    // Decodes JPEG bytes to exactly targetSize (stretched, like the photo control).
    static QImage Decode(const QByteArray &bytes, const QSize &targetSize, QString *error);

    Result Photo(const QString &employeeId, const QByteArray &bytes, const QSize &targetSize);
    void Forget(const QString &employeeId) { m_entries.remove(employeeId); }
    void Clear() { m_entries.clear(); }
    int Size() const { return int(m_entries.size()); }

private:
    struct Entry {
        QByteArray bytes;
        QSize size;
        QImage image;
        QString error;
    };
    QHash<QString, Entry> m_entries;
};
