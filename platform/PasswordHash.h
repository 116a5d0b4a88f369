#pragma once
// Secrets stored only as Argon2id hashes (libsodium's "$argon2id$..." text, which carries
// its own salt and cost settings): the web overview's passwords and the people's PINs.

#include <QByteArray>
#include <QString>

namespace PasswordHash {

// Throws std::runtime_error when libsodium cannot work (no memory).
QByteArray Hash(const QString &password);
// False for a wrong password and for anything that is not an Argon2id hash.
bool Verify(const QByteArray &hash, const QString &password);
// Spends the time of one verification, so an unknown user name answers as slowly as a
// known one.
void VerifyNothing(const QString &password);

// The same for a secret held as bytes, which is wiped afterwards (also when hashing
// throws): a PIN must not stay in the station's memory, where a core file would keep it.
QByteArray HashAndWipe(QByteArray &secret);
bool VerifyAndWipe(const QByteArray &hash, QByteArray &secret);

// Overwrites the bytes with zeros in a way the compiler cannot leave out.
void Wipe(QByteArray &secret);

}  // namespace PasswordHash

namespace RandomToken {
// n random bytes from the system's generator, as lower-case hex text.
QByteArray Hex(int bytes);
// n random decimal digits, each equally likely.
QByteArray Digits(int count);
}  // namespace RandomToken
