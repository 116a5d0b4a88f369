// Bytes as the hex text of an enciphered value: deciphered with the build's constants
// and with the extreme ones, enciphered again, and the same bytes through MD5.

#include "config/ToolHashMD5.h"
#include "config/uEncrypt.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString hex = QString::fromLatin1(bytes);
    const auto key = std::uint16_t(size * 0x9E37u);
    for (const CipherConstants constants : {BuildCipherConstants(), CipherConstants{0xFFFF, 0xFFFF}, CipherConstants{0x8000, 0x0001}}) {
        QByteArray plain;
        try {
            plain = DecipherBytes(hex, key, constants);
        } catch (const EConvertError &) {
            continue;
        }
        FUZZ_CHECK(plain.size() == hex.size() / 2);
        // Enciphering gives back the text read, in capitals, without an odd last digit.
        FUZZ_CHECK(Bytes_verschluesseln(plain, key, constants) == UpperCaseAscii(hex.left(plain.size() * 2)));
    }
    try {
        const QString text = Text_entschluesseln(hex, key);
        FUZZ_CHECK(text.size() <= hex.size() / 2);
    } catch (const EConvertError &) {
    }

    const QByteArray digest = MD5Hex(MD5String(bytes));
    FUZZ_CHECK(digest.size() == 32);
    for (char c : digest)
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    // Fed in two pieces at any point, the digest is the same.
    TMD5Context context;
    MD5Init(context);
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    MD5Update(context, data, cut);
    MD5Update(context, data + cut, size - cut);
    FUZZ_CHECK(MD5Hex(MD5Final(context)) == digest);
    return 0;
}
