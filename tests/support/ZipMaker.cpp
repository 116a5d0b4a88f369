/*
 * Builds a ZIP archive in memory. For each source it writes a local header followed by the data,
 * while collecting on the side a central directory entry that points at that header's offset; the
 * directory and the end record are appended last. put16 and put32 write every field little-endian.
 * Entries can be deflated with raw zlib, and their recorded size or CRC can be made false on
 * request.
 */
#include "tests/support/ZipMaker.h"

#include <zlib.h>

#include <stdexcept>

namespace {

void put16(QByteArray &out, quint16 v)
{
    // Low byte first; for example, 0x1234 appends 0x34 and then 0x12.
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

QByteArray deflated(const QByteArray &data)
{
    z_stream stream{};
    // Negative window bits produce raw deflate data without a zlib header or trailer, as ZIP
    // method 8 stores it. The level and the memory level are both 9.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives an upper limit for the output, so a single deflate call with Z_FINISH can
    // finish the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trimmed from the upper limit down to the bytes actually produced.
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// The fields a local header and a directory entry share, from "version needed" on.
void putCommon(QByteArray &out, quint16 method, quint32 crc, quint32 packed, quint32 size, quint16 nameLength)
{
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, method);
    put16(out, 0);  // time
    put16(out, 0);  // date
    put32(out, crc);
    put32(out, packed);
    put32(out, size);
    put16(out, nameLength);
    put16(out, 0);  // extra field
}

}  // namespace

QByteArray MakeZip(const QList<ZipSource> &sources)
{
    QByteArray out, directory;
    for (const ZipSource &s : sources) {
        const QByteArray packed = s.deflate ? deflated(s.data) : s.data;
        // The CRC covers the uncompressed data; wrongCrc flips its lowest bit so that a reader's
        // check fails.
        quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(s.data.constData()), uInt(s.data.size())));
        if (s.wrongCrc)
            crc ^= 1;
        // claimedSize replaces only the uncompressed size; the packed size always stays true.
        const quint32 size = quint32(s.claimedSize >= 0 ? s.claimedSize : s.data.size());
        const quint16 method = s.deflate ? 8 : 0;
        // Taken before the header is written, so the directory entry points at the entry's
        // signature.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        putCommon(out, method, crc, quint32(packed.size()), size, quint16(s.name.size()));
        out += s.name + packed;
        put32(directory, 0x02014b50);
        put16(directory, 20);  // version made by
        putCommon(directory, method, crc, quint32(packed.size()), size, quint16(s.name.size()));
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += s.name;
    }
    // The directory starts right after the last entry's data.
    const quint32 start = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The entry count for this disk and the total count; both are truncated to 16 bits.
    put16(out, quint16(sources.size()));
    put16(out, quint16(sources.size()));
    put32(out, quint32(directory.size()));
    // Directory size and start offset, followed by a comment length of 0.
    put32(out, start);
    put16(out, 0);
    return out;
}
