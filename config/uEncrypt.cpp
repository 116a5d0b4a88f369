/*
 * Deciphers hex text. The text is turned into bytes, and each byte is XORed with the high byte of
 * a running 16-bit key that NextCipherKey advances from the enciphered byte. The build settings
 * supply the key constants and the configuration key. SettingsSalt deciphers the built-in salt
 * with that configuration key.
 */
#include "config/uEncrypt.h"

#include "config/BuildSettings.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace {

int hexDigit(QChar c)
{
    // Only upper-case letters are accepted, which is why DecipherBytes upper-cases its input
    // first.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

}  // namespace

CipherConstants BuildCipherConstants()
{
    return {BuildSettings::KeyMultiplier, BuildSettings::KeyAddend};
}

QByteArray DecipherBytes(const QString &hexText, std::uint16_t key, CipherConstants constants)
{
    const QString input = UpperCaseAscii(hexText);
    const int length = input.size();
    QByteArray buffer(length / 2, '\0');
    for (int i = 0; i + 1 < length; i += 2) {
        const int high = hexDigit(input.at(i));
        const int low = hexDigit(input.at(i + 1));
        // All pairs are converted before any byte is deciphered, so a bad pair throws and nothing
        // is returned.
        if (high < 0 || low < 0)
            throw EConvertError(QStringLiteral("'$%1' ist kein gültiger Integerwert").arg(input.mid(i, 2)));
        buffer[i / 2] = char(high * 16 + low);
    }
    std::uint16_t k = key;
    for (char &byte : buffer) {
        const auto c = static_cast<std::uint8_t>(byte);
        byte = char(c ^ std::uint8_t(k >> 8));
        // The key advances from the enciphered byte c and not from the plain one, so each byte
        // depends on all the bytes before it.
        k = NextCipherKey(k, c, constants);
    }
    return buffer;
}

QString Text_entschluesseln(const QString &hexText, std::uint16_t key)
{
    return QString::fromUtf8(DecipherBytes(hexText, key, BuildCipherConstants()));
}

std::uint16_t ConfigurationKey()
{
    return BuildSettings::ConfigKey;
}

QString SettingsSalt()
{
    return Text_entschluesseln(QString::fromLatin1(BuildSettings::SettingsSaltEnciphered), ConfigurationKey());
}
