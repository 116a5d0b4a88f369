// The saves of the contact record: master data into KONTAKTDATEN, then the role row.
//
// Every save is one unit (TSaveTransaction): a failure anywhere rolls back what the
// save had written, key-store copies included, and puts the record back as it was before
// the save, so a retry inserts exactly one contact and computes its numbers anew.

#include "contacts/uKontakt.h"

#include "config/ToolHashMD5.h"
#include "contacts/SaveTransaction.h"
#include "contacts/uDB_Key.h"
#include "contacts/ufdmKontakt.h"
#include "db/YesNo.h"
#include "platform/AnsiCodePage.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

namespace {

// Failure text of the supplier saves, shown after the rollback; kSaved is their confirmation,
// shown only after the commit.
const QString kNotSaved = QStringLiteral("NICHT gespeichert");
const QString kSaved = QStringLiteral("Gespeichert!");

// Writes every master-data column of one KONTAKTDATEN row by id; a new contact gets an almost
// empty row inserted first, so this one statement serves new and existing contacts.
const QString kStammdatenUpdate = QStringLiteral(
    "Update KONTAKTDATEN Set ANREDE_ID     = :Anrede_ID, TITEL_ID      = :Titel_ID,  GESCHLECHT_ID = :Geschlecht_ID,    "
    "FIRMA         = :Firma,         FIRMA_ZUSATZ  = :Firma_Zusatz,  VORNAME       = :Vorname,  "
    "NACHNAME      = :Nachname, ABTEILUNG     = :Abteilung,   STRASSE1      = :Strasse1, "
    "STRASSE2      = :Strasse2, POSTFACH      = :Postfach, PLZ_ID        = :PLZ_ID,   "
    "TEL_P         = :Tel_P,    FAX_P         = :Fax_P,    TEL_G1        = :Tel_G1,   "
    "TEL_G2        = :Tel_G2,   FAX_G         = :Fax_G,    HANDY         = :Handy,    "
    "EMAIL_P       = :Email_P,  EMAIL_G       = :Email_G,  INTERNET      = :Internet, "
    "GEBURTSTAG    = :Geburtstag,    ZIVILSTAND_ID = :Zivilstand_ID, KONTOINHABER1 = :Kontoinhaber1, "
    "KONTO1        = :Konto1,        BANK1         = :Bank1,         BLZ1          = :BLZ1,          "
    "IBAN1         = :Iban1,         SWIFT1        = :Swift1,        KONTOINHABER2 = :Kontoinhaber2, "
    "KONTO2        = :Konto2,        BANK2         = :Bank2,         BLZ2          = :BLZ2,          "
    "IBAN2         = :Iban2,         SWIFT2        = :Swift2,        MITARBEITER   = :Mitarbeiter, "
    "DEBITOR       = :Debitor,     KREDITOR      = :Kreditor,    WEBKONTAKT    = :Webkontakt   "
    "WHERE KONTAKTDATEN_ID = :Kontaktdaten_ID");

// Selects the customer row by KONTAKTDATEN_ID, not by DEBITOR_ID; for a new customer writeDebitor
// inserts that row just before.
const QString kDebitorUpdate = QStringLiteral(
    "Update DEBITOREN Set DEBITORNR           = :DebitorNr ,    WERBUNG_BRIEF       = :Werbung_Brief, "
    "WERBUNG_EMAIL       = :Werbung_Email, KURSPROGRAMM        = :Kursprogramm,  "
    "WERBESTUFE          = :Werbestufe,    DEBITOREN_GRUPPE_ID = :Debitoren_Gruppe_ID, "
    "DEBITORNR_RE        = :DebitorNr_RE,    DEBITORNR_WE        = :DebitorNr_WE,    "
    "DEBITOR_SHOP_ID     = :Debitor_Shop_ID, SKONTO_TAGE         = :Skonto_Tage,     "
    "SKONTO_PROZENT      = :Skonto_Prozent,  RABATT_PROZENT      = :Rabatt_Prozent,  "
    "ZAHLUNGSZIEL        = :Zahlungsziel,    KREDITLIMIT         = :Kreditlimit,     "
    "PORTOFREI           = :Portofrei,       MAHNSPERRE          = :Mahnsperre,      "
    "LIEFERSPERRE        = :Liefersperre,    RECHNUNGSSPERRE     = :Rechnungssperre, "
    "ANMERKUNGEN         = :Anmerkungen, INAKTIV             = :Inaktiv      "
    "WHERE KONTAKTDATEN_ID    = :Kontaktdaten_ID");

// The insert sets only the link, the since-date, NAE_FREIE_ARTNR and the active flag; number,
// customer number and INAKTIV follow in kKreditorUpdate.
const QString kKreditorInsert = QStringLiteral(
    "Insert Into KREDITOREN Set KONTAKTDATEN_ID = :Kontaktdaten_ID , NAE_FREIE_ARTNR = :Nae_freie_ArtNr, "
    "KREDITOR_SEIT   = :Kreditor_seit,    INAKTIV = \"N\"");

const QString kKreditorUpdate = QStringLiteral(
    "Update KREDITOREN Set KREDITOR_NR       = :Kreditor_Nr,      KUNDEN_NR         = :Kunden_Nr,        "
    "INAKTIV         = :Inaktiv    WHERE KONTAKTDATEN_ID = :Kontaktdaten_ID");

// PERSONALNUMMER and LOGINNAME get fixed placeholder values here; the update that follows in
// writeMitarbeiter replaces them with the record's values within the same unit.
const QString kMitarbeiterInsert = QStringLiteral(
    "Insert Into MITARBEITER Set PERSONALNUMMER = \"0000\",    LOGINNAME = \"0000\",         "
    "KONTAKTDATEN_ID = :Kontaktdaten_ID, "
    "MA_ANG_STATUS_ID = \"1\",     "
    "BENUTZERGRUPPE_ID = \"1\",    "
    "PASSWORT = :Passwort, "
    "GESPERRT = \"N\",             "
    "INAKTIV  = \"N\"");

// Selected by MITARBEITER_ID, which for a new employee comes from LAST_INSERT_ID right after
// kMitarbeiterInsert.
const QString kMitarbeiterUpdate = QStringLiteral(
    "Update MITARBEITER Set PASSWORT           = :Passwort,  BENUTZERGRUPPE_ID  = :Benutzergruppe_ID, "
    "ABTEILUNG_ID       = :Abteilung_ID,  ANMERKUNGEN        = :Anmerkungen, "
    "MA_ANG_STATUS_ID   = :MA_Ang_Status_ID, LOGINNAME          = :Loginname, "
    "PERSONALNUMMER     = :Personalnummer, KONTAKTDATEN_ID    = :Kontaktdaten_ID, "
    "INAKTIV            = :Inaktiv    "
    "WHERE MITARBEITER_ID = :Mitarbeiter_ID");

// Fills an empty field of the record itself, not only the parameter, so after a save the record
// shows the default, e.g. Anrede_ID "1"; a failed save gets the empty value back through
// asOneUnit.
void preset(QString &field, const QString &value)
{
    if (field.isEmpty())
        field = value;
}

// All statements of the saves share this one query, so each SetText replaces the previous
// statement and its parameters must be set after it.
TMyQuery *saveQuery()
{
    return fdmKontakt->quSpeichern;
}

void setParameter(const char *parameter, const QString &value)
{
    saveQuery()->ParamByName(QLatin1String(parameter)).SetAsString(value);
}

// Replaces the SQL of the shared query, so it must follow the insert directly and come before the
// next statement is set; LAST_INSERT_ID gives the key this connection generated last.
QString lastKey()
{
    TMyQuery *query = saveQuery();
    query->SQL.SetText(QStringLiteral("Select LAST_INSERT_ID()"));
    query->Open();
    return query->Fields(0).AsString();
}

// New key + start number - 1, on 64 bits so that no start number can overflow.
QString runningNumber(const QString &newKey, const QString &firstNumber)
{
    // Example: a new row key of "57" with start number "10000" gives 57 + 10000 - 1 = 10056, so
    // the row with key 1 gets exactly the start number.
    return QString::number(qint64(StrToInt(newKey)) + qint64(StrToInt(firstNumber)) - 1);
}

// Runs one save as a unit: on failure the database and the record are as before, and
// the failure goes on to the caller.
template <typename Work>
void asOneUnit(TgsKontakt &kontakt, Work work)
{
    // A full copy taken before any statement runs; restoring it undoes presets, new ids and
    // numbers, role flags and the cleared new-record state of a failed save.
    const TgsKontakt before = kontakt;
    try {
        // Commit is reached only when work returned without throwing; every statement work runs
        // goes through the save query and so through this connection.
        TSaveTransaction transaction(saveQuery()->Connection());
        work();
        transaction.Commit();
    } catch (...) {
        // catch (...) restores the record for every kind of exception, not only Exception, and
        // throw passes the same exception on unchanged.
        kontakt = before;
        throw;
    }
}

}  // namespace

bool TKontakt::SpeichereDaten()
{
    // Set before writeKreditor runs, so a failure inside the supplier write still shows the
    // message; a failure already in writeMasterData shows none.
    bool kreditorStarted = false;
    try {
        // Master data goes first because the role insert needs Kontaktdaten_ID, which
        // writeMasterData sets for a new contact.
        asOneUnit(*this, [&] {
            writeMasterData();
            if (_KontaktArt == QLatin1String("Debitor")) {
                writeDebitor();
            } else if (_KontaktArt == QLatin1String("Kreditor")) {
                kreditorStarted = true;
                writeKreditor();
            } else if (_KontaktArt == QLatin1String("Mitarbeiter")) {
                writeMitarbeiter();
            }
        });
    } catch (const Exception &) {
        // Shown after the rollback, so no transaction waits on the person.
        if (kreditorStarted)
            Dialogs::ShowMessage(kNotSaved);
        // Reached only for Exception; any other type leaves SpeichereDaten after asOneUnit has
        // restored the record.
        return false;
    }
    // Confirmed only once it is committed.
    if (_KontaktArt == QLatin1String("Kreditor"))
        Dialogs::ShortMessage(kSaved);
    return true;
}

bool TKontakt::SpeichereDaten_Debitor()
{
    // No handler here: an Exception from writeDebitor reaches the caller after the rollback, so
    // true is returned only on success.
    asOneUnit(*this, [this] { writeDebitor(); });
    return true;
}

bool TKontakt::SpeichereDaten_Kreditor()
{
    try {
        asOneUnit(*this, [this] { writeKreditor(); });
    } catch (const Exception &) {
        Dialogs::ShowMessage(kNotSaved);
        return false;
    }
    // The confirmation follows the commit, the failure message the rollback.
    Dialogs::ShortMessage(kSaved);
    return true;
}

bool TKontakt::SpeichereDaten_Mitarbeiter()
{
    try {
        // Failures become false without any message; asOneUnit has already restored the record.
        asOneUnit(*this, [this] { writeMitarbeiter(); });
    } catch (const Exception &) {
        return false;
    }
    return true;
}

void TKontakt::writeMasterData()
{
    TMyQuery *query = saveQuery();
    // For a new contact the role flag matching _KontaktArt is set before the update writes the
    // flags, so the new KONTAKTDATEN row carries its role from the first save.
    if (_NeuerDatensatz) {
        if (_KontaktArt == QLatin1String("Debitor"))
            Debitor = true;
        if (_KontaktArt == QLatin1String("Kreditor"))
            Kreditor = true;
        if (_KontaktArt == QLatin1String("Mitarbeiter"))
            Mitarbeiter = true;
        // The new row gets only INAKTIV; its id is read at once and the update below fills every
        // other column.
        query->SQL.SetText(QStringLiteral("Insert Into KONTAKTDATEN Set INAKTIV   = \"N\" "));
        query->ExecSQL();
        Kontaktdaten_ID = lastKey();
    }

    query->SQL.SetText(kStammdatenUpdate);
    preset(Anrede_ID, QStringLiteral("1"));
    setParameter("ANREDE_ID", Anrede_ID);
    preset(Titel_ID, QStringLiteral("1"));
    setParameter("TITEL_ID", Titel_ID);
    preset(Geschlecht_ID, QStringLiteral("1"));
    setParameter("GESCHLECHT_ID", Geschlecht_ID);
    setParameter("FIRMA", Firma);
    setParameter("FIRMA_ZUSATZ", Firma_Zusatz);
    setParameter("VORNAME", Vorname);
    setParameter("NACHNAME", Nachname);
    setParameter("ABTEILUNG", Abteilung);
    setParameter("STRASSE1", Strasse1);
    setParameter("STRASSE2", Strasse2);
    setParameter("POSTFACH", Postfach);
    setParameter("PLZ_ID", PLZ_ID);
    setParameter("TEL_P", Tel_P);
    setParameter("FAX_P", Fax_P);
    setParameter("TEL_G1", Tel_G1);
    setParameter("TEL_G2", Tel_G2);
    setParameter("FAX_G", Fax_G);
    setParameter("HANDY", Handy);
    setParameter("EMAIL_P", Email_P);
    setParameter("EMAIL_G", Email_G);
    setParameter("INTERNET", Internet);
    // An empty birthday becomes "01.01.1000" in the record, so StrToDate is never handed an empty
    // text.
    preset(Geburtstag, QStringLiteral("01.01.1000"));
    query->ParamByName(QStringLiteral("GEBURTSTAG")).SetAsDate(StrToDate(Geburtstag));
    setParameter("ZIVILSTAND_ID", Zivilstand_ID);
    setParameter("KONTOINHABER1", Kontoinhaber1);
    setParameter("KONTO1", Konto1);
    setParameter("BANK1", Bank1);
    setParameter("BLZ1", BLZ1);
    setParameter("IBAN1", Iban1);
    setParameter("SWIFT1", Swift1);
    setParameter("KONTOINHABER2", Kontoinhaber2);
    setParameter("KONTO2", Konto2);
    setParameter("BANK2", Bank2);
    setParameter("BLZ2", BLZ2);
    setParameter("IBAN2", Iban2);
    setParameter("SWIFT2", Swift2);
    // Flags go out through YesNo, the same form LadeDaten reads back with IsYes.
    setParameter("MITARBEITER", YesNo(Mitarbeiter));
    setParameter("DEBITOR", YesNo(Debitor));
    setParameter("KREDITOR", YesNo(Kreditor));
    setParameter("WEBKONTAKT", YesNo(Webkontakt));
    setParameter("KONTAKTDATEN_ID", Kontaktdaten_ID);
    query->ExecSQL();
}

void TKontakt::writeDebitor()
{
    TMyQuery *query = saveQuery();
    TDB_Key dbKey;
    if (_NeuerDatensatz) {
        query->SQL.SetText(
            QStringLiteral("Insert Into DEBITOREN Set DEBITOR_SEIT = :Debitor_Seit, KONTAKTDATEN_ID = :Kontaktdaten_ID, "
                           "INAKTIV = \"N\""));
        // DEBITOR_SEIT is set to today only on insert; kDebitorUpdate does not touch it later.
        query->ParamByName(QStringLiteral("DEBITOR_SEIT")).SetAsDate(Clock::Now().date());
        setParameter("KONTAKTDATEN_ID", Kontaktdaten_ID);
        query->ExecSQL();
        // Taken before LeseKey, which may itself write when it copies a master value to this
        // station.
        Debitor_ID = lastKey();
        // LeseKey upper-cases module and key, so this casing reaches the same entry as the
        // upper-case one used for suppliers.
        DebitorNr = runningNumber(Debitor_ID, dbKey.LeseKey(QStringLiteral("Debitor"), QStringLiteral("Startnummer")));
    }

    query->SQL.SetText(kDebitorUpdate);
    setParameter("DEBITORNR", DebitorNr);
    setParameter("WERBUNG_BRIEF", Werbung_Brief);
    setParameter("WERBUNG_EMAIL", Werbung_Email);
    setParameter("KURSPROGRAMM", Kursprogramm);
    setParameter("WERBESTUFE", Werbestufe);
    // An empty group becomes "0" and an empty shop "-1" only in the parameter; unlike the preset
    // fields, the record fields stay empty.
    setParameter("DEBITOREN_GRUPPE_ID", Debitoren_Gruppe_ID.isEmpty() ? QStringLiteral("0") : Debitoren_Gruppe_ID);
    // Invoice and goods recipient are the customer itself.
    setParameter("DEBITORNR_RE", DebitorNr);
    setParameter("DEBITORNR_WE", DebitorNr);
    setParameter("DEBITOR_SHOP_ID", Debitor_Shop_ID.isEmpty() ? QStringLiteral("-1") : Debitor_Shop_ID);
    setParameter("SKONTO_TAGE", Skonto_Tage);
    setParameter("SKONTO_PROZENT", Skonto_Prozent);
    setParameter("RABATT_PROZENT", Rabatt_Prozent);
    setParameter("ZAHLUNGSZIEL", Zahlungsziel);
    setParameter("KREDITLIMIT", Kreditlimit);
    setParameter("PORTOFREI", Portofrei);
    setParameter("MAHNSPERRE", Mahnsperre);
    setParameter("LIEFERSPERRE", Liefersperre);
    setParameter("RECHNUNGSSPERRE", Rechnungssperre);
    // The remarks are bound as a memo rather than as a plain string.
    query->ParamByName(QStringLiteral("ANMERKUNGEN")).SetAsMemo(Anmerkungen);
    setParameter("INAKTIV", YesNo(Geloescht));
    setParameter("KONTAKTDATEN_ID", Kontaktdaten_ID);
    query->ExecSQL();

    // Cleared only after the role row is written, so a later save of the same record updates
    // instead of inserting again.
    _NeuerDatensatz = false;
}

void TKontakt::writeKreditor()
{
    TMyQuery *query = saveQuery();
    if (_NeuerDatensatz) {
        query->SQL.SetText(kKreditorInsert);
        setParameter("NAE_FREIE_ARTNR", QStringLiteral("1"));
        query->ParamByName(QStringLiteral("KREDITOR_SEIT")).SetAsDate(Clock::Now().date());
        setParameter("KONTAKTDATEN_ID", Kontaktdaten_ID);
        query->ExecSQL();
        TDB_Key dbKey;
        Kreditor_ID = lastKey();
        // The supplier number follows the same key-plus-start-number rule as the customer number,
        // from the KREDITOR entry of the key store.
        Kreditor_Nr = runningNumber(Kreditor_ID, dbKey.LeseKey(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER")));
    }

    query->SQL.SetText(kKreditorUpdate);
    setParameter("KREDITOR_NR", Kreditor_Nr);
    setParameter("KUNDEN_NR", Kunden_Nr);
    setParameter("INAKTIV", YesNo(Geloescht));
    setParameter("KONTAKTDATEN_ID", Kontaktdaten_ID);
    query->ExecSQL();

    _NeuerDatensatz = false;
}

void TKontakt::writeMitarbeiter()
{
    TMyQuery *query = saveQuery();
    // Read on every save, as the key store may clone it for this station.
    QString digest;
    {
        TDB_Key dbKey;
        const QString defaultPassword = dbKey.LeseKey(QStringLiteral("Mitarbeiter"), QStringLiteral("StandardPasswort"));
        // The default password is turned into ANSI bytes before hashing, and the hex digest back
        // into text as Latin-1, which covers every hex character.
        digest = QString::fromLatin1(MD5Hex(MD5String(StringToAnsi(defaultPassword))));
    }

    if (_NeuerDatensatz) {
        query->SQL.SetText(kMitarbeiterInsert);
        setParameter("KONTAKTDATEN_ID", Kontaktdaten_ID);
        setParameter("PASSWORT", digest);
        query->ExecSQL();
        Mitarbeiter_ID = lastKey();
        // The record takes the same digest, so the update that follows writes it again instead of
        // the record's earlier value.
        Passwort = digest;
    }

    query->SQL.SetText(kMitarbeiterUpdate);
    // For an existing employee this is whatever the record holds; the default digest only reaches
    // a newly inserted row.
    setParameter("PASSWORT", Passwort);
    preset(Benutzergruppe_ID, QStringLiteral("1"));
    setParameter("BENUTZERGRUPPE_ID", Benutzergruppe_ID);
    preset(Abteilung_ID, QStringLiteral("1"));
    setParameter("ABTEILUNG_ID", Abteilung_ID);
    query->ParamByName(QStringLiteral("ANMERKUNGEN")).SetAsMemo(Anmerkungen);
    preset(MA_ANG_Status_ID, QStringLiteral("1"));
    setParameter("MA_ANG_STATUS_ID", MA_ANG_Status_ID);
    setParameter("LOGINNAME", Loginname);
    setParameter("PERSONALNUMMER", Personalnummer);
    setParameter("KONTAKTDATEN_ID", Kontaktdaten_ID);
    setParameter("INAKTIV", YesNo(Geloescht));
    setParameter("MITARBEITER_ID", Mitarbeiter_ID);
    query->ExecSQL();

    _NeuerDatensatz = false;
}
