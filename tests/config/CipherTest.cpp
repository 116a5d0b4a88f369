#include "config/BuildSettings.h"
#include "config/uEncrypt.h"
#include "platform/Exceptions.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <gtest/gtest.h>

namespace {
const std::uint16_t kKey = ConfigurationKey();
}

TEST(Cipher, EmptyTextDeciphersToEmptyText) { EXPECT_EQ(Text_entschluesseln(QString(), kKey), QString()); }

TEST(Cipher, RoundTripWithTheWriter)
{
    for (const QString &plain : {QStringLiteral("root"), QStringLiteral("db.werk-süd.local"),
                                 QStringLiteral("P@ss \"wort\" ;= Ä"), QString(300, QLatin1Char('x'))})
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
