/*
 * Reads and writes MITARBEITER.PIN_HASH and records every change it makes in the change protocol.
 * pinRow is the one lookup behind both the state shown on the form and the checks before a change.
 * MySQL error 1054 (unknown column) is read as a database without the PIN column. WithPin and
 * HasPin turn it into an empty set or nothing, and Give into a German reason. Give opens its own
 * transaction, while Reset runs inside whatever transaction the caller holds.
 */
#include "auswertung/stammdaten/PinStore.h"

#include "auswertung/stammdaten/ChangeProtocol.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "platform/Exceptions.h"

namespace {

constexpr int kUnknownColumn = 1054;

struct PinRow {
    bool found = false;
    bool hasPin = false;
    QString loginname;
};

PinRow pinRow(TMyConnection &connection, int mitarbeiterId)
{
    TMyQuery q(&connection);
    // PIN_HASH IS NOT NULL yields 1 or 0, read as an integer below; the hash itself is never read
    // back.
    q.SQL.SetText(QStringLiteral("SELECT PIN_HASH IS NOT NULL, LOGINNAME FROM MITARBEITER WHERE MITARBEITER_ID = :ID"));
    q.ParamByName(QStringLiteral("ID")).SetAsString(QString::number(mitarbeiterId));
    q.Open();
    PinRow row;
    // An unknown id leaves found and hasPin false.
    if (q.Eof())
        return row;
    row.found = true;
    row.hasPin = q.Fields(0).AsInteger() != 0;
    row.loginname = q.Fields(1).AsString();
    return row;
}

// The protocol row carries only the word for given or reset as its new value, never the hash.
void protocol(TMyConnection &connection, int mitarbeiterId, const QString &neu, const QString &user, const QString &herkunft,
              const QDateTime &when)
{
    ProtocolEntry entry;
    entry.vorgang = QStringLiteral("geändert");
    entry.mitarbeiterId = mitarbeiterId;
    entry.feld = PinStore::Feld;
    entry.neu = neu;
    ChangeProtocol::Write(connection, user, herkunft, when, {entry});
}

}  // namespace

namespace PinStore {

QSet<int> WithPin(TMyConnection &connection)
{
    QSet<int> ids;
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("SELECT MITARBEITER_ID FROM MITARBEITER WHERE PIN_HASH IS NOT NULL"));
    // Only the query is guarded: an unknown column means the upgrade has not run, and every other
    // database error is raised again.
    try {
        q.Open();
    } catch (const EMyError &e) {
        if (e.ErrorCode() == kUnknownColumn)
            return ids;
        throw;
    }
    for (q.First(); !q.Eof(); q.Next())
        ids.insert(q.Fields(0).AsInteger());
    return ids;
}

std::optional<bool> HasPin(TMyConnection &connection, int mitarbeiterId)
{
    try {
        // An unknown person reads as false here, not as nullopt; nullopt stands only for the
        // missing column.
        return pinRow(connection, mitarbeiterId).hasPin;
    } catch (const EMyError &e) {
        if (e.ErrorCode() == kUnknownColumn)
            return std::nullopt;
        throw;
    }
}

std::optional<QString> Give(TMyConnection &connection, int mitarbeiterId, const QByteArray &hash, const QString &user,
                            const QString &herkunft, const QDateTime &when, bool &notFound)
{
    notFound = false;
    // The check, the update and the protocol row all run inside this transaction, and every
    // refusal returns before Commit.
    TTransaction transaction(connection);
    PinRow row;
    try {
        row = pinRow(connection, mitarbeiterId);
    } catch (const EMyError &e) {
        if (e.ErrorCode() == kUnknownColumn)
            return QStringLiteral("Die Datenbank kennt noch keine PIN: bitte „schwellwacht-datenbank upgrade“ ausführen.");
        throw;
    }
    // notFound is set before the guest check, so a guest refusal leaves it false and the caller
    // answers 422.
    notFound = !row.found;
    if (!row.found)
        return QStringLiteral("Einen Eintrag Nr. %1 gibt es nicht.").arg(mitarbeiterId);
    // The guest test is made on the stored login name, not on anything the form sent.
    if (row.loginname.startsWith(QLatin1String("Gast")))
        return QStringLiteral("Ein Gasteintrag hat nie eine PIN.");
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("UPDATE MITARBEITER SET PIN_HASH = :HASH WHERE MITARBEITER_ID = :ID"));
    // The hash is bound as Latin-1 text.
    q.ParamByName(QStringLiteral("HASH")).SetAsString(QString::fromLatin1(hash));
    q.ParamByName(QStringLiteral("ID")).SetAsString(QString::number(mitarbeiterId));
    q.ExecSQL();
    protocol(connection, mitarbeiterId, Vergeben, user, herkunft, when);
    transaction.Commit();
    return std::nullopt;
}

void Reset(TMyConnection &connection, int mitarbeiterId, const QString &user, const QString &herkunft, const QDateTime &when)
{
    // There is no unknown-column handling here, so a missing column raises EMyError to the caller.
    // An unknown person counts as having no PIN, and nothing is written.
    if (!pinRow(connection, mitarbeiterId).hasPin)
        return;
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("UPDATE MITARBEITER SET PIN_HASH = NULL WHERE MITARBEITER_ID = :ID"));
    q.ParamByName(QStringLiteral("ID")).SetAsString(QString::number(mitarbeiterId));
    q.ExecSQL();
    protocol(connection, mitarbeiterId, Zurueckgesetzt, user, herkunft, when);
}

}  // namespace PinStore
