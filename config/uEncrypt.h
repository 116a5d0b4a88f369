#pragma once
// The configuration cipher: a small stream cipher over bytes, keyed by a 16-bit running
// key that advances from each cipher byte. The station only deciphers.

#include <QString>
#include <cstdint>

// Deciphers a hex text (two digits a byte, either case; an odd last digit is ignored)
// starting from key. A pair that is not hex raises EConvertError.
QString Text_entschluesseln(const QString &hexText, std::uint16_t key);

// The key every caller of the station passes.
std::uint16_t ConfigurationKey();
// The settings salt, deciphered with the configuration key.
QString SettingsSalt();
