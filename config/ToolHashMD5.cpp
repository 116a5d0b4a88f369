/*
 * Computes MD5 digests in steps that share one TMD5Context. MD5Init sets the state words and
 * clears the count and buffer. MD5Update keeps a partial block in Buffer and passes each complete
 * 64-byte block to transform, which folds it into State. MD5Final pads, appends the bit count,
 * reads the digest out of State and then zeroes the context, so a context must be initialised
 * again before it is reused. MD5Buffer and MD5String run the three calls in one go, and MD5Hex
 * renders the 16 bytes as upper-case hex.
 */
#include "config/ToolHashMD5.h"

#include <cstring>

namespace {

// Additive constant for step i of transform, one per step.
constexpr std::uint32_t T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1,
    0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453,
    0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942,
    0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d,
    0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts: the row is the round (i / 16) and the column is i % 4.
constexpr int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline std::uint32_t rotl(std::uint32_t x, int n)
{
    // n comes only from S, so it lies between 4 and 23 and both shifts stay within the 32-bit
    // width.
    return (x << n) | (x >> (32 - n));
}

void transform(std::uint32_t state[4], const std::uint8_t block[64])
{
    std::uint32_t x[16];
    // Words are loaded little-endian: the bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[i * 4]) | (std::uint32_t(block[i * 4 + 1]) << 8) | (std::uint32_t(block[i * 4 + 2]) << 16)
               | (std::uint32_t(block[i * 4 + 3]) << 24);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        const int round = i / 16;
        // Each round of 16 steps has its own mixing function and its own order of message words;
        // for example, step 17 in round 1 reads x[(5*17+1) % 16] = x[6].
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
        }
        // Only b gets a new value; the other three registers move one place along, and after 64
        // steps they are added onto the state.
        const std::uint32_t next = b + rotl(a + f + x[g] + T[i], S[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof x);  // the block's words are not left lying around
}

}  // namespace

void MD5Init(TMD5Context &context)
{
    context.State[0] = 0x67452301;
    context.State[1] = 0xefcdab89;
    context.State[2] = 0x98badcfe;
    context.State[3] = 0x10325476;
    context.Count[0] = context.Count[1] = 0;
    std::memset(context.Buffer, 0, sizeof context.Buffer);
}

void MD5Update(TMD5Context &context, const void *input, std::size_t length)
{
    const auto *bytes = static_cast<const std::uint8_t *>(input);
    // Bytes already waiting in Buffer, taken from the bit count: after 70 bytes the count is 560,
    // 560 >> 3 = 70, and 70 & 63 = 6.
    std::size_t fill = (context.Count[0] >> 3) & 0x3F;

    // The count is added in 64 bits so that a carry out of the low word reaches the high word.
    const std::uint64_t bits = (std::uint64_t(context.Count[1]) << 32 | context.Count[0]) + (std::uint64_t(length) << 3);
    context.Count[0] = std::uint32_t(bits);
    context.Count[1] = std::uint32_t(bits >> 32);

    std::size_t i = 0;
    const std::size_t partLength = 64 - fill;
    // When the input completes the buffer, the buffer is topped up and transformed, and then whole
    // blocks are taken straight from the input. With fill 6 and length 200: 58 bytes complete the
    // buffer, one block is taken at 58 and one at 122, i ends at 186, and 14 bytes are left over.
    if (length >= partLength) {
        std::memcpy(context.Buffer + fill, bytes, partLength);
        transform(context.State, context.Buffer);
        for (i = partLength; i + 63 < length; i += 64)
            transform(context.State, bytes + i);
        fill = 0;
    }
    // Keeps the remainder for the next call; when the buffer was not completed, i is 0 and all the
    // input is appended after fill.
    std::memcpy(context.Buffer + fill, bytes + i, length - i);
}

TMD5Digest MD5Final(TMD5Context &context)
{
    // The length is captured before padding, because the padding goes through MD5Update and raises
    // Count.
    std::uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = std::uint8_t(context.Count[0] >> (8 * i));
        bits[i + 4] = std::uint8_t(context.Count[1] >> (8 * i));
    }
    const std::size_t fill = (context.Count[0] >> 3) & 0x3F;
    // Pads up to 56 bytes modulo 64, which leaves room for the 8 length bytes: fill 10 needs 46
    // bytes, and fill 56 needs 64. The padding is 0x80 followed by zeros.
    const std::size_t padLength = fill < 56 ? 56 - fill : 120 - fill;
    static const std::uint8_t padding[64] = {0x80};
    MD5Update(context, padding, padLength);
    MD5Update(context, bits, 8);

    TMD5Digest digest;
    // State words are written out little-endian, word 0 first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = std::uint8_t(context.State[i] >> (8 * j));
    std::memset(&context, 0, sizeof context);
    return digest;
}

TMD5Digest MD5Buffer(const void *input, std::size_t length)
{
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, input, length);
    return MD5Final(context);
}

TMD5Digest MD5String(const QByteArray &text)
{
    return MD5Buffer(text.constData(), std::size_t(text.size()));
}

QByteArray MD5Hex(const TMD5Digest &digest)
{
    // High nibble first, so the byte 0x3A becomes "3A".
    static const char digits[] = "0123456789ABCDEF";
    QByteArray hex;
    hex.reserve(32);
    for (std::uint8_t byte : digest) {
        hex.append(digits[byte >> 4]);
        hex.append(digits[byte & 0x0F]);
    }
    return hex;
}
