#pragma once
// A key of the API as the database keeps it (API_SCHLUESSEL): its name, what it may do
// (scopes), from where, until when and how often. The key itself ("swk_" and 43 letters
// of base64url, 256 random bits) is shown once when it is made; only its SHA-256 is kept,
// which is enough for a key of that strength and quick on every request.

#include "auswertung/settings/AddressRanges.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What a key may do; each route of the API asks for one.
enum class ApiScope { StatusLesen, MessungenLesen, StationenLesen, PersonenSchreiben, MetrikenLesen };

namespace ApiScopes {

// "status:lesen" …
QString Text(ApiScope scope);
// What the scope allows, in German, for the page that makes keys.
QString Description(ApiScope scope);
const QList<ApiScope> &All();
// Nothing for an unknown text.
std::optional<ApiScope> FromText(const QString &text);

}  // namespace ApiScopes

struct ApiKey {
    int id = 0;
    QString name;
    QByteArray digest;  // SHA-256 of the key, lower-case hex
    QList<ApiScope> scopes;
    AddressRanges addresses;  // empty: from anywhere
    QDateTime validUntil;     // invalid: no end
    int perMinute = 600;
    QDateTime createdAt;
    QString createdBy;
    QDateTime revokedAt;  // invalid: in force
    QString revokedBy;

    bool Revoked() const { return revokedAt.isValid(); }
    bool Expired(const QDateTime &now) const { return validUntil.isValid() && now >= validUntil; }
    bool Allows(ApiScope scope) const { return scopes.contains(scope); }
    QString ScopeText() const;  // "status:lesen messungen:lesen"
};

namespace ApiKeySecret {

constexpr auto Prefix = "swk_";

// A new key.
QByteArray Make();
// The SHA-256 the table keeps, lower-case hex.
QByteArray Digest(const QByteArray &key);
// Whether the text has the form of a key (to refuse one that comes in a URL).
bool LooksLikeKey(const QByteArray &text);

}  // namespace ApiKeySecret

// 1 to 64 letters, digits, blanks, ".", "_", "-": the name shows in logs and the protocol.
bool ValidKeyName(const QString &name);
