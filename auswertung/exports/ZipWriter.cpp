/*
 * Builds an uncompressed ZIP archive in memory. Add appends each file's local header and data to
 * m_data, and its central-directory entry to m_directory. Finish joins both and appends the end
 * record that locates the directory.
 */
#include "auswertung/exports/ZipWriter.h"

#include <zlib.h>

#include <algorithm>

namespace {

// Writes the low 16 bits little-endian, the byte order ZIP uses. put32 writes two such halves, the
// low half first.
void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// MS-DOS time and date, as every unpacker shows them (from 1980 on).
quint32 dosTime(const QDateTime &t)
{
    // Seconds are stored halved: 14:37:59 gives 14<<11 | 37<<5 | 29.
    return quint32(t.time().hour() << 11 | t.time().minute() << 5 | t.time().second() / 2);
}

quint32 dosDate(const QDateTime &t)
{
    // Years before 1980 clamp to 0.
    return quint32(std::max(0, t.date().year() - 1980) << 9 | t.date().month() << 5 | t.date().day());
}

constexpr quint32 kUtf8Names = 1u << 11;

}  // namespace

void ZipWriter::Add(const QString &name, const QByteArray &data)
{
    const QByteArray fileName = name.toUtf8();
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    // The position of this entry's local header, which its directory entry records so an unpacker
    // can find it.
    const quint32 offset = quint32(m_data.size());
    // These fields are shared by the local header and the directory entry. Because the data is
    // stored, the compressed and uncompressed sizes are the same.
    const auto common = [&](QByteArray &out) {
        put16(out, 20);  // version needed: 2.0
        put16(out, kUtf8Names);
        put16(out, 0);  // stored
        put16(out, dosTime(m_made));
        put16(out, dosDate(m_made));
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
        put16(out, quint32(fileName.size()));
        put16(out, 0);  // no extra field
    };
    put32(m_data, 0x04034b50);
    common(m_data);
    m_data += fileName;
    m_data += data;

    put32(m_directory, 0x02014b50);
    put16(m_directory, 0x0314);  // made by: Unix, 2.0
    common(m_directory);
    put16(m_directory, 0);            // comment
    put16(m_directory, 0);            // disk
    put16(m_directory, 0);            // internal attributes
    put32(m_directory, 0644u << 16);  // rw-r--r--
    put32(m_directory, offset);
    m_directory += fileName;
    ++m_entries;
}

QByteArray ZipWriter::Finish()
{
    // The directory follows the data, so its offset equals m_data's size. The entry count goes
    // into both count fields.
    QByteArray out = m_data + m_directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(m_entries));
    put16(out, quint32(m_entries));
    put32(out, quint32(m_directory.size()));
    put32(out, quint32(m_data.size()));
    put16(out, 0);
    return out;
}
