/*
 * Checks the MD5 routines against fixed digests and against Qt's own MD5. hexOf hashes a whole
 * buffer with MD5String and then MD5Hex. The piecewise test drives the context directly: MD5Init,
 * then any number of MD5Update calls, then one MD5Final. Digests are compared as 32 upper-case hex
 * digits. Lengths are picked around 55, 56 and 64 bytes, where the padding spills into an extra
 * block.
 */
#include "config/ToolHashMD5.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray hexOf(const QByteArray &text)
{
    return MD5Hex(MD5String(text));
}

QByteArray independentHex(const QByteArray &bytes)
{
    // Qt's digest in upper case, because MD5Hex writes capitals.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
}

QByteArray randomBytes(int length)
{
    QByteArray bytes(length, '\0');
    for (char &b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

}  // namespace

TEST(MD5, Rfc1321TestSuiteInCapitals)
{
    const std::pair<const char *, const char *> suite[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto &[input, expected] : suite)
        EXPECT_EQ(hexOf(input), QByteArray(expected)) << input;
}

// Digests of the bytes (i * 7 + 3) mod 256, i = 0 .. n-1, around the block boundaries,
// and of an 8-bit text with umlauts, computed once with Python's hashlib.
TEST(MD5, KnownAnswersAroundTheBlockBoundaries)
{
    // A 55-byte message still fits one block together with its 0x80 byte and 8-byte length
    // (55+1+8=64). At 56 bytes the padding needs a second block.
    const std::pair<int, const char *> known[] = {
        {0, "D41D8CD98F00B204E9800998ECF8427E"},   {1, "8666683506AACD900BBD5A74AC4EDF68"},  {55, "52C0E574E1198DE5FE3F8F11440DCB1B"},
        {56, "46C9907FC908EE68B1E7B8E71286A518"},  {57, "1C805DD236C35CAB25FCB1BC73802C51"}, {63, "A62F6D59E837867693F042F5B8F5A236"},
        {64, "7160B8FB5E9E4023D549C3971FBAEEAD"},  {65, "70BD662E7AEFBDA85A0F7244167B7897"}, {127, "ACCE2474D6CC8302120D09C818D17EF7"},
        {128, "10B2DA1A82F16D99A81A7203FE9F02CB"},
    };
    for (const auto &[length, expected] : known) {
        QByteArray input(length, '\0');
        for (int i = 0; i < length; ++i)
            input[i] = char((i * 7 + 3) & 0xFF);
        EXPECT_EQ(hexOf(input), QByteArray(expected)) << "length " << length;
    }
    EXPECT_EQ(hexOf("Gr\xFC\xDF"
                    "e"),
              QByteArray("2C987648C54E9054BF8C8C916B17D5C0"));
    // A million bytes run through 15625 full blocks before the padding block.
    EXPECT_EQ(hexOf(QByteArray(1000000, 'a')), QByteArray("7707D6AE4E027C70EEA2A935C2296F21"));
}

TEST(MD5, BlockBoundaryLengthsAgreeWithAnIndependentDigest)
{
    // 119 and 120 are the same edge one block later: 119+1+8=128.
    for (int length : {55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
        for (int round = 0; round < 20; ++round) {
            const QByteArray input = randomBytes(length);
            ASSERT_EQ(hexOf(input), independentHex(input)) << "length " << length;
        }
    }
}

TEST(MD5, FeedingInPiecesGivesTheSameDigest)
{
    const QByteArray input = randomBytes(777);
    for (int piece : {1, 3, 63, 64, 65, 200}) {
        TMD5Context context;
        MD5Init(context);
        // Feeds the 777 bytes in pieces, the last one shorter: with pieces of 200 that is 200,
        // 200, 200 and 177.
        for (int at = 0; at < input.size(); at += piece)
            MD5Update(context, input.constData() + at, size_t(std::min(piece, int(input.size()) - at)));
        EXPECT_EQ(MD5Hex(MD5Final(context)), independentHex(input)) << "pieces of " << piece;
    }
}

TEST(MD5, ContextIsClearedAfterFinal)
{
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, "secret", 6);
    MD5Final(context);
    // Reads the raw bytes of the context. Every byte must be zero, so nothing of the hashed text
    // remains after MD5Final.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&context);
    for (size_t i = 0; i < sizeof context; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(MD5, HexIsThirtyTwoUpperCaseDigits)
{
    // Lengths run from 0 to 49, the empty input included.
    for (int round = 0; round < 50; ++round) {
        const QByteArray hex = hexOf(randomBytes(round));
        ASSERT_EQ(hex.size(), 32);
        for (char c : hex)
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << hex.constData();
    }
}
