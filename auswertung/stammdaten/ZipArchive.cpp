/*
 * Reads a ZIP archive held whole in memory. Open searches backwards for the
 * end-of-central-directory record, walks the central directory into Entry values and two lookup
 * hashes, and keeps the bytes. Find resolves a name through those hashes. Extract checks an
 * entry's local header, then copies or inflates its data and compares length and CRC-32. Extract
 * adds the bytes it inflates to m_unpacked on the same object, so one budget runs down across
 * calls for all entries of an archive. Each failure returns an empty or absent result, with a
 * German reason in problem when one is given.
 */
#include "auswertung/stammdaten/ZipArchive.h"

#include "auswertung/stammdaten/CsvReader.h"

#include <zlib.h>

#include <algorithm>

namespace {

// Signatures of the end record, the central-directory entry and the local header, the two method
// codes this reader takes, and the flag bits for encryption and for a UTF-8 name, as the ZIP
// format defines them.
constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
constexpr quint16 kEncrypted = 0x0001;
constexpr quint16 kUtf8Name = 0x0800;

// ZIP stores numbers little-endian, so the byte at `at` is the low byte; the caller keeps at + 1
// inside data.
quint16 u16(const QByteArray &data, qint64 at)
{
    return quint16(static_cast<unsigned char>(data.at(at)) | (static_cast<unsigned char>(data.at(at + 1)) << 8));
}

quint32 u32(const QByteArray &data, qint64 at)
{
    return quint32(u16(data, at)) | (quint32(u16(data, at + 2)) << 16);
}

// lastIndexOf gives -1 when there is no '/', so mid(0) returns the whole path; "a/b/c.jpg" gives
// "c.jpg".
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

std::optional<ZipArchive> ZipArchive::Open(const QByteArray &data, QString *problem)
{
    const auto refuse = [&](const QString &text) {
        if (problem)
            *problem = text;
        return std::nullopt;
    };
    // The end record is within the last 22 + 65535 bytes (its comment is at most that long).
    qint64 end = -1;
    // The search starts where a 22-byte record last fits and takes the first match from the end.
    // Data shorter than 22 bytes never enters the loop and is refused as no archive.
    for (qint64 at = data.size() - 22; at >= 0 && at >= data.size() - 22 - 65535; --at) {
        if (u32(data, at) == kEndOfDirectory) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return refuse(QStringLiteral("Die Fotodatei ist kein ZIP-Archiv."));
    // Fields of the end record: the number of entries at +10, the directory's size at +12 and its
    // offset at +16.
    const quint16 count = u16(data, end + 10);
    const qint64 directorySize = u32(data, end + 12);
    const qint64 directory = u32(data, end + 16);
    if (count == 0xFFFF || directory == 0xFFFFFFFF)
        return refuse(QStringLiteral("Das ZIP-Archiv ist im ZIP64-Format; bitte als gewöhnliches ZIP (unter 4 GB) packen."));
    if (count > MaxEntries)
        return refuse(QStringLiteral("Das ZIP-Archiv hat %1 Dateien; höchstens %2 sind erlaubt.").arg(count).arg(MaxEntries));
    // The directory must end at or before the end record: offset 1000 with size 200 and the end at
    // 1150 is refused.
    if (directory + directorySize > end)
        return refuse(QStringLiteral("Das ZIP-Archiv ist beschädigt (Inhaltsverzeichnis außerhalb der Datei)."));

    ZipArchive archive;
    qint64 at = directory;
    for (int i = 0; i < count; ++i) {
        // Each central entry has a fixed 46-byte part, checked before any field of it is read.
        if (at + 46 > end || u32(data, at) != kDirectoryEntry)
            return refuse(QStringLiteral("Das ZIP-Archiv ist beschädigt (Inhaltsverzeichnis unvollständig)."));
        Entry entry;
        entry.flags = u16(data, at + 8);
        entry.method = u16(data, at + 10);
        entry.crc = u32(data, at + 16);
        entry.packedSize = u32(data, at + 20);
        entry.size = u32(data, at + 24);
        const quint16 nameLength = u16(data, at + 28);
        // The next entry starts after the fixed part, the name, the extra field and the entry's
        // comment, whose lengths are at +28, +30 and +32.
        const qint64 next = at + 46 + nameLength + u16(data, at + 30) + u16(data, at + 32);
        // Only stored here; Extract checks that a local header really starts at this offset.
        entry.localHeader = u32(data, at + 42);
        if (next > end)
            return refuse(QStringLiteral("Das ZIP-Archiv ist beschädigt (Inhaltsverzeichnis unvollständig)."));
        const QByteArray name = data.mid(at + 46, nameLength);
        // A name without the UTF-8 flag is decoded the same way as the import's CSV lines.
        entry.name = entry.flags & kUtf8Name ? QString::fromUtf8(name) : CsvReader::DecodeLine(name);
        at = next;
        // Folders still count towards count, but m_entries and both hashes hold only files.
        if (entry.name.endsWith(QLatin1Char('/')))
            continue;  // a folder
        const int index = int(archive.m_entries.size());
        archive.m_entries << entry;
        // When two entries have the same path, the later one replaces the earlier in m_byPath.
        archive.m_byPath.insert(entry.name.toLower(), index);
        const QString file = fileNameOf(entry.name).toLower();
        // The second file with a given name sets -1. Every later one also sees contains() true, so
        // the name stays ambiguous for good.
        archive.m_byFileName.insert(file, archive.m_byFileName.contains(file) ? -1 : index);
    }
    // Kept so that Extract can read the entries' data from it later.
    archive.m_data = data;
    return archive;
}

const ZipArchive::Entry *ZipArchive::Find(const QString &name) const
{
    const QString wanted = name.toLower();
    // The file-name fallback is tried only for a bare name. An ambiguous name yields -1, and so
    // nullptr.
    int index = m_byPath.value(wanted, -1);
    if (index < 0 && !wanted.contains(QLatin1Char('/')))
        index = m_byFileName.value(wanted, -1);
    return index < 0 ? nullptr : &m_entries.at(index);
}

QByteArray ZipArchive::Extract(const Entry &entry, qint64 maxBytes, QString *problem)
{
    const auto refuse = [&](const QString &text) {
        if (problem)
            *problem = text;
        return QByteArray();
    };
    // Built once because it is used twice. The limit is shown in whole MB: 5242880 bytes shows as
    // "5 MB".
    const QString tooLarge = QStringLiteral("„%1“ ist entpackt größer als %2 MB.").arg(entry.name).arg(maxBytes / (1024 * 1024));
    if (entry.flags & kEncrypted)
        return refuse(QStringLiteral("„%1“ ist verschlüsselt.").arg(entry.name));
    if (entry.method != kStored && entry.method != kDeflated)
        return refuse(QStringLiteral("„%1“ ist auf eine unbekannte Art gepackt (Verfahren %2).").arg(entry.name).arg(entry.method));
    // The claimed size gives a quick refusal; the real size is enforced while inflating.
    if (entry.size > maxBytes)
        return refuse(tooLarge);
    const qint64 local = entry.localHeader;
    if (local + 30 > m_data.size() || u32(m_data, local) != kLocalHeader)
        return refuse(QStringLiteral("„%1“ ist im ZIP-Archiv beschädigt.").arg(entry.name));
    // The data starts after the 30-byte local header and that header's own name and extra field,
    // whose lengths may differ from the central directory's.
    const qint64 start = local + 30 + u16(m_data, local + 26) + u16(m_data, local + 28);
    if (start + entry.packedSize > m_data.size())
        return refuse(QStringLiteral("„%1“ ist im ZIP-Archiv abgeschnitten.").arg(entry.name));
    // Earlier calls on this archive have already used up the whole budget.
    if (m_unpacked >= MaxTotalBytes)
        return refuse(QStringLiteral("Das ZIP-Archiv entpackt zu mehr als %1 MB.").arg(MaxTotalBytes / (1024 * 1024)));

    const auto *packed = reinterpret_cast<const Bytef *>(m_data.constData() + start);
    QByteArray bytes;
    if (entry.method == kStored) {
        bytes = m_data.mid(start, entry.packedSize);
    } else {
        z_stream stream{};
        // Negative window bits make zlib read raw deflate data without a zlib header, which is how
        // ZIP stores it.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return refuse(QStringLiteral("„%1“ ließ sich nicht entpacken.").arg(entry.name));
        stream.next_in = const_cast<Bytef *>(packed);
        stream.avail_in = uInt(entry.packedSize);
        // Never more than the limit and one byte (that tells "too large"), whatever the header says.
        const qint64 room = std::min(maxBytes, MaxTotalBytes - m_unpacked) + 1;
        // The buffer starts at the claimed size, but at least 64 KiB, and never above room.
        bytes.resize(qsizetype(std::min<qint64>(room, std::max<qint64>(entry.size, 64 * 1024))));
        int result = Z_OK;
        qint64 produced = 0;
        while (result == Z_OK) {
            // A full buffer doubles, capped at room. A full buffer already at room ends the loop
            // with result still Z_OK.
            if (produced == bytes.size()) {
                if (bytes.size() >= room)
                    break;
                bytes.resize(qsizetype(std::min<qint64>(room, bytes.size() * 2)));
            }
            stream.next_out = reinterpret_cast<Bytef *>(bytes.data() + produced);
            stream.avail_out = uInt(bytes.size() - produced);
            result = inflate(&stream, Z_NO_FLUSH);
            // avail_out tells how much of the buffer inflate left unfilled.
            produced = bytes.size() - stream.avail_out;
        }
        inflateEnd(&stream);
        // Counted before the checks, so an entry that is refused still uses up the budget.
        m_unpacked += produced;
        if (produced > maxBytes)
            return refuse(tooLarge);
        if (m_unpacked > MaxTotalBytes)
            return refuse(QStringLiteral("Das ZIP-Archiv entpackt zu mehr als %1 MB.").arg(MaxTotalBytes / (1024 * 1024)));
        // Reached when inflate reported an error or the loop stopped at a full buffer without
        // being caught by the size checks above.
        if (result != Z_STREAM_END)
            return refuse(QStringLiteral("„%1“ ist im ZIP-Archiv beschädigt.").arg(entry.name));
        bytes.truncate(produced);
    }
    // Both methods end here: the length must equal the header's size and the CRC-32 must match.
    if (bytes.size() != entry.size || crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())) != entry.crc)
        return refuse(QStringLiteral("„%1“ ist im ZIP-Archiv beschädigt (Prüfsumme falsch).").arg(entry.name));
    return bytes;
}
