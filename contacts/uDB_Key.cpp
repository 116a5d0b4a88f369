#include "contacts/uDB_Key.h"

#include "config/uGlobal.h"
#include "contacts/ufdmDB_Key.h"
#include "db/MyConnection.h"
#include "db/Transaction.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <optional>

namespace {

const QString kSeveral = QStringLiteral("Achtung! Der Optionswert existiert mehrfach!");
const QString kAskAdministrator = QStringLiteral("Bitte verständigen Sie einen Administrator!");

// The station row of a module and key: every value bound, none pasted.
const QString kStationRowCondition = QStringLiteral(
    " where "
    "PC_NAME = :PC_Name and "
    "MITARBEITER_ID = :Mitarbeiter_ID and "
    "MODUL = :Modul and "
    "KEY1  = :Key1");

// Table names cannot be bound. An ordinary name stands as it is; anything else is quoted
// as a name, so that it can only ever name a table.
QString asTableName(const QString &name)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_$]+$"));
    if (plainName.match(name).hasMatch())
        return name;
    QString quoted = name;
    return QLatin1Char('`') + quoted.replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
}

void bindStation(TMyQuery *query)
{
    query->ParamByName(QStringLiteral("PC_NAME")).SetAsString(rUser.PC_Name);
    query->ParamByName(QStringLiteral("MITARBEITER_ID")).SetAsString(rUser.Mitarbeiter_ID);
}

}  // namespace

void TDB_Key::Init()
{
    FTabellenname = QStringLiteral("EINSTELLUNGEN");
}

void TDB_Key::SetTabellenname(const QString &Value)
{
    FTabellenname = UpperCaseAscii(Value);
}

QString TDB_Key::table() const
{
    return asTableName(FTabellenname);
}

QString TDB_Key::masterTable() const
{
    return asTableName(FTabellenname + QStringLiteral("_MASTER"));
}

void TDB_Key::openStationRow(const QString &module, const QString &key)
{
    TMyQuery *query = fdmDB_Key->quDB_Key;
    query->SQL.SetText(QStringLiteral("Select * from ") + table() + kStationRowCondition);
    bindStation(query);
    query->ParamByName(QStringLiteral("MODUL")).SetAsString(module);
    query->ParamByName(QStringLiteral("KEY1")).SetAsString(key);
    query->Open();
}

QString TDB_Key::LeseKey(const QString &sModul, const QString &sKey1)
{
    const QString module = UpperCaseAscii(sModul);
    const QString key = UpperCaseAscii(sKey1);
    TMyQuery *query = fdmDB_Key->quDB_Key;

    openStationRow(module, key);
    std::optional<QString> masterValue;
    if (query->RecordCount() == 0 && !bCopyRunning)
        masterValue = readMaster(module, key);

    // The query now holds the station row, the copy read back, or the master select.
    if (query->RecordCount() > 1) {
        Dialogs::ShowMessage(kSeveral);
        return QString();
    }
    if (query->RecordCount() == 1)
        return query->FieldByName(QStringLiteral("WERT")).AsString();
    // A copy the server did not give back: the master's value is still the answer.
    return masterValue.value_or(QString());
}

void TDB_Key::LeseMasterKey(const QString &sModul, const QString &sKey1)
{
    readMaster(sModul, sKey1);
}

std::optional<QString> TDB_Key::readMaster(const QString &module, const QString &key)
{
    TMyQuery *query = fdmDB_Key->quDB_Key;
    query->Close();
    query->SQL.SetText(QStringLiteral("Select * from ") + masterTable() + QStringLiteral(" where MODUL = :Modul and KEY1  = :Key1"));
    query->ParamByName(QStringLiteral("MODUL")).SetAsString(module);
    query->ParamByName(QStringLiteral("KEY1")).SetAsString(key);
    query->Open();

    if (query->RecordCount() == 1) {
        const QString value = query->FieldByName(QStringLiteral("WERT")).AsString();
        const QString description = query->FieldByName(QStringLiteral("BESCHREIBUNG")).AsString();
        const QString cloneFlag = query->FieldByName(QStringLiteral("KLONEN")).AsString();
        if (cloneFlag == QLatin1String("Ja")) {
            // One copy per read, however the read-back turns out.
            bCopyRunning = true;
            const auto endOfCopy = qScopeGuard([this] { bCopyRunning = false; });
            copyMaster(module, key, value, description);
        }
        return value;
    }

    const QString shownKey = key == QLatin1String("Standardpasswort") ? QStringLiteral("StandardPassXXX") : key;
    Dialogs::ShowMessage(QStringLiteral("Achtung!\r\nFolgender Key existiert nicht oder aber mehrfach in der "
                                        "Master-Tabelle:\r\n\r\nTabelle: ")
                         + FTabellenname + QStringLiteral("\r\n") + QStringLiteral("Modul: ") + module + QStringLiteral("\r\n")
                         + QStringLiteral("Key:      ") + shownKey + QStringLiteral("\r\n") + QStringLiteral("\r\n") + kAskAdministrator);
    return std::nullopt;
}

// Stations that read the same key for the first time at the same moment must not both
// copy it: the copy runs in a transaction that first locks the master row, so the
// copies queue up there, and then looks again for the station's row. The look happens
// after the lock is granted, so it sees a row that another station committed meanwhile.
// Inside a caller's transaction, whose earlier reads may date from before that commit,
// the look is a locking read, which always sees the latest rows.
void TDB_Key::copyMaster(const QString &module, const QString &key, const QString &value, const QString &description)
{
    TMyConnection *connection = fdmDB_Key->quDB_Key->Connection();
    std::optional<TTransaction> ownTransaction;
    if (!connection->InTransaction())
        ownTransaction.emplace(*connection);
    TMyQuery *query = fdmDB_Key->quDB_Key;
    query->SQL.SetText(QStringLiteral("Select KLONEN from ") + masterTable()
                       + QStringLiteral(" where MODUL = :Modul and KEY1  = :Key1 for update"));
    query->ParamByName(QStringLiteral("MODUL")).SetAsString(module);
    query->ParamByName(QStringLiteral("KEY1")).SetAsString(key);
    query->Open();

    query->SQL.SetText(QStringLiteral("Select * from ") + table() + kStationRowCondition
                       + (ownTransaction ? QString() : QStringLiteral(" lock in share mode")));
    bindStation(query);
    query->ParamByName(QStringLiteral("MODUL")).SetAsString(module);
    query->ParamByName(QStringLiteral("KEY1")).SetAsString(key);
    query->Open();
    const bool alreadyCopied = query->RecordCount() > 0;
    query->Close();

    if (!alreadyCopied)
        insertStationRow(module, key, value, description);
    if (ownTransaction)
        ownTransaction->Commit();
    LeseKey(module, key);  // leaves quDB_Key on the station's row
}

void TDB_Key::insertStationRow(const QString &sModul, const QString &sKey1, const QString &sWert, const QString &sBeschreibung)
{
    TMyQuery *query = fdmDB_Key->quSpeichern;
    query->SQL.SetText(QStringLiteral("Insert Into ") + table() + QStringLiteral(" Set ") + QStringLiteral("MODUL          = :Modul, ")
                       + QStringLiteral("PC_NAME        = :PC_Name, ") + QStringLiteral("MITARBEITER_ID = :Mitarbeiter_ID, ")
                       + QStringLiteral("KEY1           = :Key1, ") + QStringLiteral("WERT           = :Wert, ")
                       + QStringLiteral("BESCHREIBUNG   = :Beschreibung"));
    query->ParamByName(QStringLiteral("MODUL")).SetAsString(sModul);
    bindStation(query);
    query->ParamByName(QStringLiteral("KEY1")).SetAsString(sKey1);
    query->ParamByName(QStringLiteral("WERT")).SetAsString(sWert);
    query->ParamByName(QStringLiteral("BESCHREIBUNG")).SetAsString(sBeschreibung);
    query->ExecSQL();
}

void TDB_Key::SchreibeKey(const QString &sModul, const QString &sKey1, const QString &sWert, const QString &sBeschreibung)
{
    insertStationRow(sModul, sKey1, sWert, sBeschreibung);
    LeseKey(sModul, sKey1);  // leaves quDB_Key on the new row
}

void TDB_Key::SchreibeMasterKey(const QString &sModul, const QString &sKey1, const QString &sWert, const QString &sBeschreibung,
                                const QString &sKlonen)
{
    TMyQuery *query = fdmDB_Key->quSpeichern;
    query->SQL.SetText(QStringLiteral("Insert Into ") + masterTable() + QStringLiteral(" Set ")
                       + QStringLiteral("MODUL          = :Modul, ") + QStringLiteral("KEY1           = :Key1, ")
                       + QStringLiteral("WERT           = :Wert, ") + QStringLiteral("BESCHREIBUNG   = :Beschreibung, ")
                       + QStringLiteral("KLONEN         = :Klonen"));
    query->ParamByName(QStringLiteral("MODUL")).SetAsString(sModul);
    query->ParamByName(QStringLiteral("KEY1")).SetAsString(sKey1);
    query->ParamByName(QStringLiteral("WERT")).SetAsString(sWert);
    query->ParamByName(QStringLiteral("BESCHREIBUNG")).SetAsString(sBeschreibung);
    query->ParamByName(QStringLiteral("KLONEN")).SetAsString(sKlonen);
    query->ExecSQL();

    LeseKey(sModul, sKey1);  // copies the new value to the station at once where it says "Ja"
}

void TDB_Key::UpdateKey(const QString &sModul, const QString &sKey1, const QString &sWert)
{
    openStationRow(sModul, sKey1);
    const int rows = fdmDB_Key->quDB_Key->RecordCount();

    TMyQuery *query = fdmDB_Key->quSpeichern;
    if (rows == 1) {
        query->SQL.SetText(QStringLiteral("Update ") + table() + QStringLiteral(" Set ") + QStringLiteral("WERT           = :Wert where ")
                           + QStringLiteral("MODUL          = :Modul and ") + QStringLiteral("PC_NAME        = :PC_Name and ")
                           + QStringLiteral("MITARBEITER_ID = :Mitarbeiter_ID and ") + QStringLiteral("KEY1           = :Key1"));
        bindStation(query);
    } else {
        // Without a row of its own the station changes the value every such station reads.
        query->SQL.SetText(QStringLiteral("Update ") + masterTable() + QStringLiteral(" Set ")
                           + QStringLiteral("WERT           = :Wert where ") + QStringLiteral("MODUL          = :Modul and ")
                           + QStringLiteral("KEY1           = :Key1"));
    }
    query->ParamByName(QStringLiteral("MODUL")).SetAsString(sModul);
    query->ParamByName(QStringLiteral("KEY1")).SetAsString(sKey1);
    query->ParamByName(QStringLiteral("WERT")).SetAsString(sWert);
    query->ExecSQL();

    if (rows > 1)
        Dialogs::ShowMessage(QStringLiteral("Achtung!\r\nFolgender Key existiert mehrfach in der Master-Tabelle:\r\n\r\n"
                                            "Modul: ")
                             + sModul + QStringLiteral("\r\n") + QStringLiteral("Key:      ") + sKey1 + QStringLiteral("\r\n")
                             + QStringLiteral("\r\n") + kAskAdministrator);

    LeseKey(sModul, sKey1);
}
