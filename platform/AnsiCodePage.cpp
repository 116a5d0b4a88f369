/*
 * Converts between Windows-1252 bytes and Qt strings one character at a time, using one 32-entry
 * table for 0x80..0x9F and the identity for every other byte.
 */
#include "platform/AnsiCodePage.h"

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes, which map to
// themselves like the system's conversion does.
constexpr char16_t kHighControlRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

}  // namespace

QChar AnsiToChar(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F && kHighControlRange[byte - 0x80] != 0)
        return QChar(kHighControlRange[byte - 0x80]);
    // Bytes outside 0x80..0x9F, and unassigned ones, become the code point of the same value: 0xE9
    // gives U+00E9.
    return QChar(char16_t(byte));
}

QString AnsiToString(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char b : bytes)
        text.append(AnsiToChar(static_cast<unsigned char>(b)));
    return text;
}

QByteArray StringToAnsi(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(char(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            // A code point in 0x80..0x9F whose slot is assigned matches nothing and becomes '?',
            // since no byte decodes to it.
            if (kHighControlRange[i] == u || (kHighControlRange[i] == 0 && u == 0x80 + i)) {
                mapped = char(0x80 + i);
                break;
            }
        }
        bytes.append(mapped);
    }
    return bytes;
}
