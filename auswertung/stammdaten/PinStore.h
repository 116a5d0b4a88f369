#pragma once
// The PINs of the people as the master data writes them: only their Argon2id hash goes
// into MITARBEITER.PIN_HASH, and the change protocol says that a PIN was given or reset,
// never which. Guests never have a PIN.

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

class TMyConnection;

namespace PinStore {

// The people who have a PIN (none while the database has no PIN column yet).
QSet<int> WithPin(TMyConnection &connection);

// Whether the person has a PIN; nothing when the database has no PIN column yet.
std::optional<bool> HasPin(TMyConnection &connection, int mitarbeiterId);

// The protocol's field and values: what a row says instead of the PIN.
inline const QString Feld = QStringLiteral("PIN");
inline const QString Vergeben = QStringLiteral("neu vergeben");
inline const QString Zurueckgesetzt = QStringLiteral("zurückgesetzt");

// Stores the hash of a new PIN for the person, with its protocol row, in one transaction.
// Returns the German reason when it refuses (unknown person, a guest, no PIN column);
// notFound tells the first.
std::optional<QString> Give(TMyConnection &connection, int mitarbeiterId, const QByteArray &hash, const QString &user,
                            const QString &herkunft, const QDateTime &when, bool &notFound);

// Clears the person's PIN (inside the caller's transaction) and adds its protocol row;
// nothing happens for a person who has none. Raises EMyError.
void Reset(TMyConnection &connection, int mitarbeiterId, const QString &user, const QString &herkunft, const QDateTime &when);

}  // namespace PinStore
