/*
 * Tests the conversions: StrToInt and TryStrToInt for decimal and for hexadecimal with a $, 0x or
 * x prefix and an optional sign; the dd.MM.yyyy date and date-time forms; and text to and from
 * Windows-1252.
 */
#include "platform/AnsiCodePage.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

TEST(Convert, IntegersInDecimalAndHexadecimalNotation)
{
    // Leading blanks and a sign before the prefix are accepted, "010" is decimal ten, and
    // "-$80000000" is accepted even though "$80000000" is rejected below.
    const std::pair<const char *, int> good[] = {
        {"0", 0},
        {" 5", 5},
        {"  -10", -10},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // The platform's hexadecimal notations, upper or lower case, with a sign.
        {"$1F", 31},
        {"$1f", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"x1F", 31},
        {"X10", 16},
        {" $FF", 255},
        {"-$10", -16},
        {"+0x10", 16},
        {"$7FFFFFFF", 2147483647},
        {"-$80000000", -2147483647 - 1},
        {"010", 10},
    };
    for (const auto &[text, value] : good)
        EXPECT_EQ(StrToInt(QString::fromLatin1(text)), value) << text;
    // A trailing blank, a sign after the prefix, a bare prefix, hex digits without a prefix and
    // values beyond the int range all fail. TryStrToInt returns false wherever StrToInt throws
    // EConvertError.
    const char *bad[] = {"",  " ",   "abc", "5 ",  "1.5",   "OK",        " OK",       "-",  "2147483648", "12a", "$",  "0x",
                         "x", "$ 1", "$-1", "$1G", "0x1.0", "$80000000", "$FFFFFFFF", "1F", "0$1",        "- 1", "$$1"};
    for (const char *text : bad) {
        int v = 0;
        EXPECT_FALSE(TryStrToInt(QString::fromLatin1(text), v)) << text;
        EXPECT_THROW(StrToInt(QString::fromLatin1(text)), EConvertError) << text;
    }
}

TEST(Convert, GermanDatesAndTimes)
{
    // A date without a time means midnight; ISO order and the empty string throw.
    EXPECT_EQ(StrToDateTime(QStringLiteral("13.12.2026 00:01:00")), QDateTime(QDate(2026, 12, 13), QTime(0, 1)));
    EXPECT_EQ(StrToDateTime(QStringLiteral("13.12.2026")), QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    EXPECT_EQ(StrToDate(QStringLiteral("01.01.1000")), QDate(1000, 1, 1));
    EXPECT_THROW(StrToDate(QStringLiteral("2026-12-13")), EConvertError);
    EXPECT_THROW(StrToDateTime(QString()), EConvertError);
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), QStringLiteral("02.01.2026 03:04:05"));
}

TEST(AnsiCodePage, Windows1252BothWays)
{
    const QByteArray bytes("\x80\x84\x93\x94\xC4\xD6\xDC\xDF\xE4", 9);
    const QString text = AnsiToString(bytes);
    EXPECT_EQ(text, QStringLiteral("€„“”ÄÖÜßä"));
    EXPECT_EQ(StringToAnsi(text), bytes);
    // A character that has no byte in the code page becomes "?".
    EXPECT_EQ(StringToAnsi(QStringLiteral("✓")), QByteArray("?"));
}
