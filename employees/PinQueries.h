#pragma once
// The statements of the PIN: a person's stored hash, read before the PIN pad and written
// when the person changes the PIN at the station. They run on the database worker's
// thread; the PIN itself never reaches them, only its Argon2id hash.

#include <QByteArray>
#include <QString>

#include <optional>

class TMyConnection;

namespace PinQueries {

struct StoredPin {
    QByteArray Hash;    // empty: the person has no PIN
    QString Loginname;  // a guest's ("Gast...") never counts
};

// The hash in MITARBEITER.PIN_HASH and the login name. Nothing when the database does not
// know the column yet (its upgrade has not run: nobody has a PIN there); an empty hash also
// for an id that is not there. Raises EMyError for every other failure.
std::optional<StoredPin> LoadPinHash(TMyConnection &connection, int mitarbeiterId);

// Stores the hash of a PIN the person chose. Raises EMyError.
void StorePinHash(TMyConnection &connection, int mitarbeiterId, const QByteArray &hash);

}  // namespace PinQueries
