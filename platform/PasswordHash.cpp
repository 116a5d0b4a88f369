/*
 * Wraps libsodium for the station's secrets. Every entry point first calls ensureSodium. Hashing
 * and checking use Argon2id with the interactive cost limits, and the byte variants zero the
 * caller's buffer through Wipe before they return or throw. RandomToken draws its bytes and digits
 * from the same library.
 */
#include "platform/PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace {

void ensureSodium()
{
    // The function-local static runs sodium_init once per process. A failed start is remembered,
    // so every later call throws again instead of retrying.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium kann nicht gestartet werden.");
}

}  // namespace

namespace PasswordHash {

QByteArray Hash(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("Zu wenig Speicher für die Passwortprüfung.");
    return QByteArray(out);
}

bool Verify(const QByteArray &hash, const QString &password)
{
    ensureSodium();
    // The length check keeps the text and its terminator within the buffer size libsodium works
    // with. Hashes that do not start with the Argon2id prefix are refused before any costly work.
    if (!hash.startsWith("$argon2id$") || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

void VerifyNothing(const QString &password)
{
    // Hashed on the first call only, so that first call costs one extra hash compared with later
    // ones.
    static const QByteArray dummy = Hash(QStringLiteral("kein-benutzer"));
    Verify(dummy, password);
}

void Wipe(QByteArray &secret)
{
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), size_t(secret.size()));  // data() detaches a shared copy: hand over the only one
    secret.clear();
}

QByteArray HashAndWipe(QByteArray &secret)
{
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    const int result = crypto_pwhash_str_alg(out, secret.constData(), quint64(secret.size()), crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    // The secret is wiped before the result is checked, so the throw below still leaves no secret
    // behind.
    Wipe(secret);
    if (result != 0)
        throw std::runtime_error("Zu wenig Speicher für die Passwortprüfung.");
    return QByteArray(out);
}

bool VerifyAndWipe(const QByteArray &hash, QByteArray &secret)
{
    ensureSodium();
    bool right = false;
    if (hash.startsWith("$argon2id$") && hash.size() < crypto_pwhash_STRBYTES)
        right = crypto_pwhash_str_verify(hash.constData(), secret.constData(), quint64(secret.size())) == 0;
    Wipe(secret);
    return right;
}

}  // namespace PasswordHash

namespace RandomToken {

QByteArray Hex(int bytes)
{
    ensureSodium();
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return raw.toHex();
}

QByteArray Digits(int count)
{
    ensureSodium();
    QByteArray digits;
    for (int i = 0; i < count; ++i)
        digits += char('0' + randombytes_uniform(10));
    return digits;
}

}  // namespace RandomToken
