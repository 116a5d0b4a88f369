#pragma once
// MD5 after RFC 1321, and its rendering as 32 upper-case hex digits.

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>

using TMD5Digest = std::array<std::uint8_t, 16>;

struct TMD5Context {
    std::uint32_t State[4];
    std::uint32_t Count[2];  // bits fed so far, low word first
    std::uint8_t Buffer[64];
};

void MD5Init(TMD5Context &context);
void MD5Update(TMD5Context &context, const void *input, std::size_t length);
TMD5Digest MD5Final(TMD5Context &context);  // clears the context afterwards
TMD5Digest MD5Buffer(const void *input, std::size_t length);
TMD5Digest MD5String(const QByteArray &text);
QByteArray MD5Hex(const TMD5Digest &digest);
