#pragma once
// The configuration cipher: a small stream cipher over bytes, keyed by a 16-bit running
// key that advances from each cipher byte. The station only deciphers; the settings
// writer enciphers with the same key step.

#include <QByteArray>
#include <QString>
#include <cstdint>

// Multiplier and addend of the running key. The station always uses the build's values;
// other values exist only so that the arithmetic can be checked with any of them.
struct CipherConstants {
    std::uint16_t multiplier;
    std::uint16_t addend;
};
CipherConstants BuildCipherConstants();

// K' = ((K + c) * multiplier + addend) mod 65536, from the cipher byte c. Computed in
// unsigned arithmetic: the product of two 16-bit numbers does not fit a signed int.
constexpr std::uint16_t NextCipherKey(std::uint16_t key, std::uint8_t cipherByte, CipherConstants constants)
{
    const std::uint32_t sum = std::uint16_t(key + cipherByte);
    return std::uint16_t(sum * constants.multiplier + constants.addend);
}

// Deciphers a hex text (two digits a byte, either case; an odd last digit is ignored)
// starting from key. A pair that is not hex raises EConvertError.
QByteArray DecipherBytes(const QString &hexText, std::uint16_t key, CipherConstants constants);
// The same, read as UTF-8 text, with the build's constants.
QString Text_entschluesseln(const QString &hexText, std::uint16_t key);

// The key every caller of the station passes.
std::uint16_t ConfigurationKey();
// The settings salt, deciphered with the configuration key.
QString SettingsSalt();
