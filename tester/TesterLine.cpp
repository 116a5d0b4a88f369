/*
 * Builds the tester's line from received bytes, dropping STX, ETX, LF and CR and reading every
 * other byte as an ANSI character.
 */
#include "tester/TesterLine.h"

#include "platform/AnsiCodePage.h"

namespace {
constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char CR = 0x0D;
}  // namespace

bool TTesterLine::IsDropped(unsigned char byte)
{
    return byte == STX || byte == ETX || byte == LF || byte == CR;
}

void TTesterLine::AddByte(char byte)
{
    // Unsigned, so bytes above 0x7F compare and convert as 128 to 255 rather than as negative
    // values.
    const auto b = static_cast<unsigned char>(byte);
    if (!IsDropped(b))
        m_text.append(AnsiToChar(b));
}
