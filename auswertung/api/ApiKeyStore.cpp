#include "auswertung/api/ApiKeyStore.h"

#include "auswertung/queries/ReadQuery.h"
#include "auswertung/stammdaten/MasterDataConnection.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"

#include <QSqlQuery>

namespace ApiKeyStore {
namespace {

ApiKey keyOf(const QSqlQuery &q)
{
    ApiKey key;
    key.id = q.value(0).toInt();
    key.name = q.value(1).toString();
    key.digest = q.value(2).toString().toLatin1();
    for (const QString &text : q.value(3).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (const std::optional<ApiScope> scope = ApiScopes::FromText(text))
            key.scopes << *scope;
    // A range the service cannot read lets nobody in (rather than everybody).
    const std::optional<AddressRanges> ranges = AddressRanges::Parse(q.value(4).toString());
    key.addresses = ranges ? *ranges : *AddressRanges::Parse(QStringLiteral("0.0.0.0/32"));
    key.validUntil = q.value(5).isNull() ? QDateTime() : q.value(5).toDateTime();
    key.perMinute = q.value(6).toInt();
    key.createdAt = q.value(7).toDateTime();
    key.createdBy = q.value(8).toString();
    key.revokedAt = q.value(9).isNull() ? QDateTime() : q.value(9).toDateTime();
    key.revokedBy = q.value(10).toString();
    return key;
}

bool nameInForce(TMyConnection &connection, const QString &name)
{
    bool found = false;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT 1 FROM API_SCHLUESSEL WHERE NAME = ? AND WIDERRUFEN_AM IS NULL LIMIT 1"), {name});
    query.Run(connection, [&](const QSqlQuery &) {
        found = true;
        return false;
    });
    return found;
}

}  // namespace

QList<ApiKey> All(TMyConnection &connection)
{
    QList<ApiKey> keys;
    ReadQuery query;
    query.Add(QStringLiteral(
        "SELECT SCHLUESSEL_ID, NAME, PRUEFWERT, RECHTE, ADRESSEN, GUELTIG_BIS, ANFRAGEN_JE_MINUTE, ANGELEGT_AM, ANGELEGT_VON, "
        "WIDERRUFEN_AM, WIDERRUFEN_VON FROM API_SCHLUESSEL ORDER BY WIDERRUFEN_AM IS NOT NULL, NAME, SCHLUESSEL_ID"));
    query.Run(connection, [&](const QSqlQuery &q) {
        keys << keyOf(q);
        return true;
    });
    return keys;
}

MadeApiKey Make(TMyConnection &connection, const NewApiKey &key, const QString &user, const QDateTime &now)
{
    MadeApiKey made;
    if (!ValidKeyName(key.name))
        made.problems << QStringLiteral(
            "Der Name besteht aus 1 bis 64 Zeichen: Buchstaben, Ziffern, Leerzeichen, Punkt, Binde- und Unterstrich "
            "(z. B. „Drehkreuz Halle 2“).");
    if (key.scopes.isEmpty())
        made.problems << QStringLiteral("Bitte mindestens ein Recht ankreuzen.");
    if (key.perMinute < 1 || key.perMinute > MaxPerMinute)
        made.problems << QStringLiteral("Anfragen je Minute: erlaubt sind 1 bis %1.").arg(MaxPerMinute);
    if (key.validUntil.isValid() && key.validUntil <= now)
        made.problems << QStringLiteral("„Gültig bis“ liegt in der Vergangenheit.");
    if (!made.problems.isEmpty())
        return made;

    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    if (nameInForce(connection, key.name)) {
        made.problems << QStringLiteral(
                             "Einen gültigen Schlüssel „%1“ gibt es schon. Bitte einen anderen Namen wählen "
                             "oder den alten zuerst widerrufen.")
                             .arg(key.name);
        return made;
    }
    QStringList scopes;
    for (const ApiScope scope : key.scopes)
        scopes << ApiScopes::Text(scope);
    made.secret = ApiKeySecret::Make();
    TMyQuery insert(&connection);
    insert.SQL.SetText(QStringLiteral(
        "INSERT INTO API_SCHLUESSEL (NAME, PRUEFWERT, RECHTE, ADRESSEN, GUELTIG_BIS, ANFRAGEN_JE_MINUTE, ANGELEGT_AM, ANGELEGT_VON) "
        "VALUES (:Name, :Pruefwert, :Rechte, :Adressen, :Bis, :Anfragen, :Am, :Von)"));
    insert.ParamByName(QStringLiteral("Name")).SetAsString(key.name);
    insert.ParamByName(QStringLiteral("Pruefwert")).SetAsString(QString::fromLatin1(ApiKeySecret::Digest(made.secret)));
    insert.ParamByName(QStringLiteral("Rechte")).SetAsString(scopes.join(QLatin1Char(' ')));
    insert.ParamByName(QStringLiteral("Adressen")).SetAsString(key.addresses.Text());
    if (key.validUntil.isValid())
        insert.ParamByName(QStringLiteral("Bis")).SetAsDateTime(key.validUntil);
    else
        insert.ParamByName(QStringLiteral("Bis")).Clear();
    insert.ParamByName(QStringLiteral("Anfragen")).SetAsString(QString::number(key.perMinute));
    insert.ParamByName(QStringLiteral("Am")).SetAsDateTime(now);
    insert.ParamByName(QStringLiteral("Von")).SetAsString(user.left(64));
    insert.ExecSQL();
    ReadQuery last;
    last.Add(QStringLiteral("SELECT LAST_INSERT_ID()"));
    last.Run(connection, [&](const QSqlQuery &q) {
        made.id = q.value(0).toInt();
        return false;
    });
    transaction.Commit();
    return made;
}

bool Revoke(TMyConnection &connection, int id, const QString &user, const QDateTime &now)
{
    TTransaction transaction(connection);
    bool inForce = false;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT 1 FROM API_SCHLUESSEL WHERE SCHLUESSEL_ID = ? AND WIDERRUFEN_AM IS NULL FOR UPDATE"), {id});
    query.Run(connection, [&](const QSqlQuery &) {
        inForce = true;
        return false;
    });
    if (!inForce)
        return false;
    TMyQuery update(&connection);
    update.SQL.SetText(QStringLiteral("UPDATE API_SCHLUESSEL SET WIDERRUFEN_AM = :Am, WIDERRUFEN_VON = :Von WHERE SCHLUESSEL_ID = :Id"));
    update.ParamByName(QStringLiteral("Am")).SetAsDateTime(now);
    update.ParamByName(QStringLiteral("Von")).SetAsString(user.left(64));
    update.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(id));
    update.ExecSQL();
    transaction.Commit();
    return true;
}

}  // namespace ApiKeyStore
