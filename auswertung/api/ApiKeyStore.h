#pragma once
// The keys in the database (API_SCHLUESSEL): read by the service to know who calls,
// made and revoked on the master-data connection of a Verwalter's page. A key is made
// under the master-data lock, so two makers never give two keys in force the same name.

#include "auswertung/api/ApiKey.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TMyConnection;

struct NewApiKey {
    QString name;
    QList<ApiScope> scopes;
    AddressRanges addresses;
    QDateTime validUntil;  // invalid: no end
    int perMinute = 600;
};

struct MadeApiKey {
    QStringList problems;  // German; nothing was written when there are any
    int id = 0;
    QByteArray secret;  // the key, to be shown once
};

namespace ApiKeyStore {

// Every key, those in force first, then by name. Raises EMyError.
QList<ApiKey> All(TMyConnection &connection);
// Checks the values (a name in force twice, no scope, a limit out of range, an end in the
// past) and writes the key. Raises EMyError when the database refuses.
MadeApiKey Make(TMyConnection &connection, const NewApiKey &key, const QString &user, const QDateTime &now);
// False when there is no such key in force (unknown or revoked already).
bool Revoke(TMyConnection &connection, int id, const QString &user, const QDateTime &now);

constexpr int MaxPerMinute = 1'000'000;

}  // namespace ApiKeyStore
