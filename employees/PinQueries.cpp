/*
 * Reads and writes MITARBEITER.PIN_HASH on the caller's connection. Only the load catches an
 * error, the unknown column, and answers nothing for it; every other EMyError goes on to the
 * caller.
 */
#include "employees/PinQueries.h"

#include "db/MyQuery.h"
#include "platform/Exceptions.h"

namespace {
constexpr int kUnknownColumn = 1054;
}  // namespace

namespace PinQueries {

std::optional<StoredPin> LoadPinHash(TMyConnection &connection, int mitarbeiterId)
{
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("SELECT PIN_HASH, LOGINNAME FROM MITARBEITER WHERE MITARBEITER_ID = :ID"));
    q.ParamByName(QStringLiteral("ID")).SetAsString(QString::number(mitarbeiterId));
    try {
        q.Open();
    } catch (const EMyError &e) {
        // An unknown column means PIN_HASH is not there yet, so nobody can have a PIN; nullopt
        // tells the caller so instead of an error.
        if (e.ErrorCode() == kUnknownColumn)
            return std::nullopt;
        throw;
    }
    StoredPin pin;
    // An id with no row gives an empty hash and login name, the same as a person without a PIN.
    if (q.Eof())
        return pin;
    if (!q.Fields(0).IsNull())
        pin.Hash = q.Fields(0).AsString().toLatin1();
    pin.Loginname = q.Fields(1).AsString();
    return pin;
}

void StorePinHash(TMyConnection &connection, int mitarbeiterId, const QByteArray &hash)
{
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("UPDATE MITARBEITER SET PIN_HASH = :HASH WHERE MITARBEITER_ID = :ID"));
    q.ParamByName(QStringLiteral("HASH")).SetAsString(QString::fromLatin1(hash));
    q.ParamByName(QStringLiteral("ID")).SetAsString(QString::number(mitarbeiterId));
    q.ExecSQL();
}

}  // namespace PinQueries
