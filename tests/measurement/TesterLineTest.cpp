/*
 * Checks TTesterLine, which builds a line from bytes passed one at a time to AddByte and returns
 * it with Text(). Only the four framing bytes are dropped, bytes above ASCII are read as
 * Windows-1252, and Clear starts a fresh line.
 */
#include "tester/TesterLine.h"

#include <gtest/gtest.h>

namespace {

// A fresh line for each case, so no text carries over between cases.
QString Assemble(const QByteArray &bytes)
{
    TTesterLine line;
    for (const char byte : bytes)
        line.AddByte(byte);
    return line.Text();
}

}  // namespace

TEST(TTesterLine, FrameAndLineEndBytesNeverReachTheLine)
{
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("\x02RSL 1.2E6\x03\r\n"), QStringLiteral("RSL 1.2E6")},
        {QByteArray("ERG OK\r"), QStringLiteral("ERG OK")},
        {QByteArray("\r\nRSR\n OVR\x03"), QStringLiteral("RSR OVR")},
        {QByteArray("\x02\x03\r\n"), QString()},
        // Other control bytes are kept; only the four framing bytes are dropped.
        {QByteArray("A\tB\x01"), QStringLiteral("A\tB\x01")},
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(Assemble(bytes), expected) << bytes.toHex(' ').constData();
}

TEST(TTesterLine, BytesAboveAsciiAreReadAsWindows1252)
{
    // The length 8 is given explicitly, so the bytes 0x80–0x9F are kept and decoded as
    // Windows-1252 rather than as Latin-1 controls.
    EXPECT_EQ(Assemble(QByteArray("RSL \xC4\xB5\x80\x9F", 8)), QStringLiteral("RSL Äµ€Ÿ"));
}

TEST(TTesterLine, ClearStartsTheNextLine)
{
    TTesterLine line;
    for (const char byte : QByteArray("RSL 1\r"))
        line.AddByte(byte);
    // Clear discards "RSL 1" so only the next line's bytes remain.
    line.Clear();
    for (const char byte : QByteArray("RSR 2"))
        line.AddByte(byte);
    EXPECT_EQ(line.Text(), QStringLiteral("RSR 2"));
}
