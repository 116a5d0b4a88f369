#include "config/BuildSettings.h"
#include "config/uEncrypt.h"
#include "platform/Exceptions.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <gtest/gtest.h>

namespace {
const std::uint16_t kKey = ConfigurationKey();
}

// Known answers, computed once by hand with a few lines of Python that follow the cipher's
// steps literally (c = p ^ (K >> 8); K = ((K + c) * multiplier + addend) % 65536), not
// with this code. A key step that is wrong the same way in the station and in the writer
// passes every round trip, but not these. With large multipliers the product no longer
// fits a signed int.
struct KnownAnswer {
    QByteArray plain;
    std::uint16_t key;
    CipherConstants constants;
    const char *cipherHex;
};

const KnownAnswer kKnownAnswers[] = {
    {"root", 0x5A3C, {0x3E9B, 0x1F47}, "287EBB30"},
    {"db.werk-s\xC3\xBC"
     "d.local",
     0x5A3C,
     {0x3E9B, 0x1F47},
     "3E11DA6791D660FC39AF39FCD52EC214159A"},
    {"geheim", 0x0000, {0x0001, 0x0000}, "67656864686F"},
    {"ABCDEFGH", 0xFFFF, {0xFFFF, 0xFFFF}, "BEBD43BBBAB9B8B7"},
    {QByteArray("\x00\xFF\x80\x7F multiplier", 15), 0x1234, {0x8000, 0x0001}, "12FF80FF20ED756CF4E970ECE96572"},
    {"Passwort 2024!", 0xC0DE, {0xF00D, 0xBEEF}, "90D00E488AEE80063EF81071A319"},
    // The first step multiplies 0xFFFF by 0xFFFF, far beyond a signed int.
    {QByteArray("\x00Station", 8), 0xFF00, {0xFFFF, 0x0000}, "FF538B9E8B969091"},
};

TEST(Cipher, KnownAnswersBothWays)
{
    for (const KnownAnswer &k : kKnownAnswers) {
        SCOPED_TRACE(k.cipherHex);
        EXPECT_EQ(DecipherBytes(QString::fromLatin1(k.cipherHex), k.key, k.constants), k.plain);
        EXPECT_EQ(Bytes_verschluesseln(k.plain, k.key, k.constants), QString::fromLatin1(k.cipherHex));
    }
}

TEST(Cipher, KeyStepWrapsAtSixteenBitsForEveryMultiplier)
{
    // By hand: 0xFFFF + 0xFF wraps to 0x00FE; 0x00FE * 0xFFFF = 0xFDFF02; plus 0xFFFF is
    // 0xFEFF01, whose low 16 bits are 0xFF01.
    EXPECT_EQ(NextCipherKey(0xFFFF, 0xFF, {0xFFFF, 0xFFFF}), 0xFF01);
    // 0xFFFF * 0xFFFF = 0xFFFE0001, plus 0xFFFF = 0xFFFF0000: low 16 bits 0.
    EXPECT_EQ(NextCipherKey(0xFFFF, 0x00, {0xFFFF, 0xFFFF}), 0x0000);
    EXPECT_EQ(NextCipherKey(0x0000, 0x00, {0x8000, 0x0000}), 0x0000);
    EXPECT_EQ(NextCipherKey(0x0001, 0x00, {0x8000, 0x0001}), 0x8001);
}

TEST(Cipher, EmptyTextDeciphersToEmptyText)
{
    EXPECT_EQ(Text_entschluesseln(QString(), kKey), QString());
}

TEST(Cipher, RoundTripWithTheWriter)
{
    for (const QString &plain : {QStringLiteral("root"), QStringLiteral("db.werk-süd.local"), QStringLiteral("P@ss \"wort\" ;= Ä"),
                                 QString(300, QLatin1Char('x'))})
        EXPECT_EQ(Text_entschluesseln(Text_verschluesseln(plain, kKey), kKey), plain);
}

TEST(Cipher, OddLengthIgnoresTheLastDigit)
{
    const QString cipher = Text_verschluesseln(QStringLiteral("station"), kKey);
    EXPECT_EQ(Text_entschluesseln(cipher + QLatin1Char('7'), kKey), QStringLiteral("station"));
    EXPECT_EQ(Text_entschluesseln(cipher + QLatin1Char('Z'), kKey), QStringLiteral("station"));
}

TEST(Cipher, HexDigitsInEitherCase)
{
    const QString cipher = Text_verschluesseln(QStringLiteral("Hostname"), kKey);
    EXPECT_EQ(Text_entschluesseln(cipher.toLower(), kKey), Text_entschluesseln(cipher, kKey));
}

TEST(Cipher, NonHexPairRaisesConvertError)
{
    for (const QString &bad : {QStringLiteral("0G"), QStringLiteral("AB-1"), QStringLiteral("ERROR"), QStringLiteral("12 4")}) {
        try {
            Text_entschluesseln(bad, kKey);
            ADD_FAILURE() << bad.toStdString() << " deciphered";
        } catch (const Exception &e) {
            EXPECT_EQ(e.ClassName(), QStringLiteral("EConvertError"));
        }
    }
}

TEST(Cipher, PrefixOfCipherGivesPrefixOfPlainBytes)
{
    const QString cipher = Text_verschluesseln(QStringLiteral("abcdefghij"), kKey);
    for (int bytes = 0; bytes <= 10; ++bytes)
        EXPECT_EQ(Text_entschluesseln(cipher.left(bytes * 2), kKey), QStringLiteral("abcdefghij").left(bytes));
}

TEST(Cipher, SingleByteIsXorWithHighByteOfTheKey)
{
    for (std::uint16_t key : {std::uint16_t(0), std::uint16_t(0x1234), std::uint16_t(0x3300), kKey}) {
        for (int c : {0x00, 0x41, 0x7F}) {
            const QString hex = QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0'));
            EXPECT_EQ(Text_entschluesseln(hex, key), QString(QChar(c ^ (key >> 8)))) << key << " " << c;
        }
    }
}

TEST(Cipher, SettingsSaltIsAShortFixedText)
{
    EXPECT_EQ(QString::fromLatin1(BuildSettings::SettingsSaltEnciphered).size(), 38);
    const QString salt = SettingsSalt();
    EXPECT_FALSE(salt.isEmpty());
    EXPECT_LE(salt.size(), 19);
}
