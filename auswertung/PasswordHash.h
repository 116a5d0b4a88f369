#pragma once
// Passwords of the service's users, stored only as Argon2id hashes (libsodium's
// "$argon2id$..." text, which carries its own salt and cost settings).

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

}  // namespace PasswordHash

namespace RandomToken {
// n random bytes from the system's generator, as lower-case hex text.
QByteArray Hex(int bytes);
}  // namespace RandomToken
