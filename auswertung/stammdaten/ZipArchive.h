#pragma once
// The files of a ZIP archive (the photos of the HR import), read from its central
// directory with zlib: stored or deflated entries, no encryption, no ZIP64. Nothing is
// trusted: an entry is unpacked only up to the caller's limit, however small its header
// says it is, and its checksum is compared, so a "zip bomb" (a few KB that unpack to
// gigabytes) costs at most the limit. The archive as a whole unpacks at most
// MaxTotalBytes.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class ZipArchive {
public:
    static constexpr int MaxEntries = 20'000;
    static constexpr qint64 MaxTotalBytes = 1024LL * 1024 * 1024;

    struct Entry {
        QString name;  // the path inside the archive, as stored
        quint16 method = 0;
        quint16 flags = 0;
        quint32 crc = 0;
        qint64 packedSize = 0;
        qint64 size = 0;  // as the header claims
        qint64 localHeader = 0;
    };

    // The archive's directory; nothing, with the German reason, when it is no ZIP archive
    // this reader can take.
    static std::optional<ZipArchive> Open(const QByteArray &data, QString *problem);

    const QList<Entry> &Entries() const { return m_entries; }
    // The entry with this path, or else the only one with this file name in any folder
    // (both ignoring case); nullptr when there is none or the name is not unique.
    const Entry *Find(const QString &name) const;

    // The entry's bytes; empty with the German reason when it is larger than maxBytes,
    // damaged, encrypted or packed in a way this reader does not know.
    QByteArray Extract(const Entry &entry, qint64 maxBytes, QString *problem);

private:
    QByteArray m_data;
    QList<Entry> m_entries;
    QHash<QString, int> m_byPath;      // lower-case path → index
    QHash<QString, int> m_byFileName;  // lower-case file name → index; -1 when not unique
    qint64 m_unpacked = 0;
};
