/*
 * Builds a line's bytes and cuts them into pieces for separate writes.
 */
#include "tools/testgeraet/LineEncoding.h"

#include "platform/AnsiCodePage.h"

#include <algorithm>

QByteArray EncodeLine(const QString &text, const LineFormat &format)
{
    QByteArray bytes;
    if (format.Framed)
        bytes.append('\x02');
    bytes.append(StringToAnsi(text));
    if (format.Framed)
        bytes.append('\x03');
    bytes.append('\r');
    if (format.End == LineEnd::CRLF)
        bytes.append('\n');
    return bytes;
}

QVector<QByteArray> SplitIntoPieces(const QByteArray &bytes, int pieces)
{
    QVector<QByteArray> result;
    // The count is clamped to between 1 and the byte count; 10 bytes in 3 pieces end at 3, 6 and
    // 10, giving 3, 3 and 4 bytes. Empty input yields one empty piece.
    const qsizetype count = std::clamp<qsizetype>(pieces, 1, std::max<qsizetype>(bytes.size(), 1));
    qsizetype start = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype end = bytes.size() * (i + 1) / count;
        result.append(bytes.mid(start, end - start));
        start = end;
    }
    return result;
}
