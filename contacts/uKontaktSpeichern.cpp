// The saves of the contact record: master data into KONTAKTDATEN, then the role row.
//
// Every save is one unit (TSpeicherTransaktion): a failure anywhere rolls back what the
// save had written, key-store copies included, and puts the record back as it was before
// the save, so a retry inserts exactly one contact and computes its numbers anew.

#include "contacts/uKontakt.h"

#include "config/ToolHashMD5.h"
#include "contacts/SpeicherTransaktion.h"
#include "contacts/uDB_Key.h"
#include "contacts/ufdmKontakt.h"
#include "platform/AnsiCodePage.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

namespace {

const QString kNichtGespeichert = QStringLiteral("NICHT gespeichert");
const QString kGespeichert = QStringLiteral("Gespeichert!");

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

const QString kKreditorInsert = QStringLiteral(
    "Insert Into KREDITOREN Set KONTAKTDATEN_ID = :Kontaktdaten_ID , NAE_FREIE_ARTNR = :Nae_freie_ArtNr, "
    "KREDITOR_SEIT   = :Kreditor_seit,    INAKTIV = \"N\"");

const QString kKreditorUpdate = QStringLiteral(
    "Update KREDITOREN Set KREDITOR_NR       = :Kreditor_Nr,      KUNDEN_NR         = :Kunden_Nr,        "
    "INAKTIV         = :Inaktiv    WHERE KONTAKTDATEN_ID = :Kontaktdaten_ID");

const QString kMitarbeiterInsert = QStringLiteral(
    "Insert Into MITARBEITER Set PERSONALNUMMER = \"0000\",    LOGINNAME = \"0000\",         "
    "KONTAKTDATEN_ID = :Kontaktdaten_ID, "
    "MA_ANG_STATUS_ID = \"1\",     "
    "BENUTZERGRUPPE_ID = \"1\",    "
    "PASSWORT = :Passwort, "
    "GESPERRT = \"N\",             "
    "INAKTIV  = \"N\"");

const QString kMitarbeiterUpdate = QStringLiteral(
    "Update MITARBEITER Set PASSWORT           = :Passwort,  BENUTZERGRUPPE_ID  = :Benutzergruppe_ID, "
    "ABTEILUNG_ID       = :Abteilung_ID,  ANMERKUNGEN        = :Anmerkungen, "
    "MA_ANG_STATUS_ID   = :MA_Ang_Status_ID, LOGINNAME          = :Loginname, "
    "PERSONALNUMMER     = :Personalnummer, KONTAKTDATEN_ID    = :Kontaktdaten_ID, "
    "INAKTIV            = :Inaktiv    "
    "WHERE MITARBEITER_ID = :Mitarbeiter_ID");

QString jaNein(bool flag) { return flag ? QStringLiteral("J") : QStringLiteral("N"); }

void vorgabe(QString &feld, const QString &wert)
{
    if (feld.isEmpty())
        feld = wert;
}

TMyQuery *speichern() { return fdmKontakt->quSpeichern; }

void setze(const char *parameter, const QString &wert)
{
    speichern()->ParamByName(QLatin1String(parameter)).SetAsString(wert);
}

QString letzterSchluessel()
{
    TMyQuery *query = speichern();
    query->SQL.SetText(QStringLiteral("Select LAST_INSERT_ID()"));
    query->Open();
    return query->Fields(0).AsString();
}

// New key + start number - 1, on 64 bits so that no start number can overflow.
QString laufendeNummer(const QString &neuerSchluessel, const QString &startnummer)
{
    return QString::number(qint64(StrToInt(neuerSchluessel)) + qint64(StrToInt(startnummer)) - 1);
}

// Runs one save as a unit: on failure the database and the record are as before, and
// the failure goes on to the caller.
template <typename Arbeit>
void alsEinheit(TgsKontakt &kontakt, Arbeit arbeit)
{
    const TgsKontakt vorher = kontakt;
    try {
        TSpeicherTransaktion transaktion(speichern()->Connection());
        arbeit();
        transaktion.Bestaetigen();
    } catch (...) {
        kontakt = vorher;
        throw;
    }
}

}  // namespace

bool TKontakt::SpeichereDaten()
{
    bool kreditorBegonnen = false;
    try {
        alsEinheit(*this, [&] {
            schreibeStammdaten();
            if (_KontaktArt == QLatin1String("Debitor")) {
                schreibeDebitor();
            } else if (_KontaktArt == QLatin1String("Kreditor")) {
                kreditorBegonnen = true;
                schreibeKreditor();
            } else if (_KontaktArt == QLatin1String("Mitarbeiter")) {
                schreibeMitarbeiter();
            }
        });
    } catch (const Exception &) {
        // Shown after the rollback, so no transaction waits on the person.
        if (kreditorBegonnen)
            Dialogs::ShowMessage(kNichtGespeichert);
        return false;
    }
    // Confirmed only once it is committed.
    if (_KontaktArt == QLatin1String("Kreditor"))
        Dialogs::ShortMessage(kGespeichert);
    return true;
}

bool TKontakt::SpeichereDaten_Debitor()
{
    alsEinheit(*this, [this] { schreibeDebitor(); });
    return true;
}

bool TKontakt::SpeichereDaten_Kreditor()
{
    try {
        alsEinheit(*this, [this] { schreibeKreditor(); });
    } catch (const Exception &) {
        Dialogs::ShowMessage(kNichtGespeichert);
        return false;
    }
    Dialogs::ShortMessage(kGespeichert);
    return true;
}

bool TKontakt::SpeichereDaten_Mitarbeiter()
{
    try {
        alsEinheit(*this, [this] { schreibeMitarbeiter(); });
    } catch (const Exception &) {
        return false;
    }
    return true;
}

void TKontakt::schreibeStammdaten()
{
    TMyQuery *query = speichern();
    if (_NeuerDatensatz) {
        if (_KontaktArt == QLatin1String("Debitor"))
            Debitor = true;
        if (_KontaktArt == QLatin1String("Kreditor"))
            Kreditor = true;
        if (_KontaktArt == QLatin1String("Mitarbeiter"))
            Mitarbeiter = true;
        query->SQL.SetText(QStringLiteral("Insert Into KONTAKTDATEN Set INAKTIV   = \"N\" "));
        query->ExecSQL();
        Kontaktdaten_ID = letzterSchluessel();
    }

    query->SQL.SetText(kStammdatenUpdate);
    vorgabe(Anrede_ID, QStringLiteral("1"));
    setze("ANREDE_ID", Anrede_ID);
    vorgabe(Titel_ID, QStringLiteral("1"));
    setze("TITEL_ID", Titel_ID);
    vorgabe(Geschlecht_ID, QStringLiteral("1"));
    setze("GESCHLECHT_ID", Geschlecht_ID);
    setze("FIRMA", Firma);
    setze("FIRMA_ZUSATZ", Firma_Zusatz);
    setze("VORNAME", Vorname);
    setze("NACHNAME", Nachname);
    setze("ABTEILUNG", Abteilung);
    setze("STRASSE1", Strasse1);
    setze("STRASSE2", Strasse2);
    setze("POSTFACH", Postfach);
    setze("PLZ_ID", PLZ_ID);
    setze("TEL_P", Tel_P);
    setze("FAX_P", Fax_P);
    setze("TEL_G1", Tel_G1);
    setze("TEL_G2", Tel_G2);
    setze("FAX_G", Fax_G);
    setze("HANDY", Handy);
    setze("EMAIL_P", Email_P);
    setze("EMAIL_G", Email_G);
    setze("INTERNET", Internet);
    vorgabe(Geburtstag, QStringLiteral("01.01.1000"));
    query->ParamByName(QStringLiteral("GEBURTSTAG")).SetAsDate(StrToDate(Geburtstag));
    setze("ZIVILSTAND_ID", Zivilstand_ID);
    setze("KONTOINHABER1", Kontoinhaber1);
    setze("KONTO1", Konto1);
    setze("BANK1", Bank1);
    setze("BLZ1", BLZ1);
    setze("IBAN1", Iban1);
    setze("SWIFT1", Swift1);
    setze("KONTOINHABER2", Kontoinhaber2);
    setze("KONTO2", Konto2);
    setze("BANK2", Bank2);
    setze("BLZ2", BLZ2);
    setze("IBAN2", Iban2);
    setze("SWIFT2", Swift2);
    setze("MITARBEITER", jaNein(Mitarbeiter));
    setze("DEBITOR", jaNein(Debitor));
    setze("KREDITOR", jaNein(Kreditor));
    setze("WEBKONTAKT", jaNein(Webkontakt));
    setze("KONTAKTDATEN_ID", Kontaktdaten_ID);
    query->ExecSQL();
}

void TKontakt::schreibeDebitor()
{
    TMyQuery *query = speichern();
    TDB_Key dbKey;
    if (_NeuerDatensatz) {
        query->SQL.SetText(QStringLiteral(
            "Insert Into DEBITOREN Set DEBITOR_SEIT = :Debitor_Seit, KONTAKTDATEN_ID = :Kontaktdaten_ID, "
            "INAKTIV = \"N\""));
        query->ParamByName(QStringLiteral("DEBITOR_SEIT")).SetAsDate(Clock::Now().date());
        setze("KONTAKTDATEN_ID", Kontaktdaten_ID);
        query->ExecSQL();
        Debitor_ID = letzterSchluessel();
        DebitorNr = laufendeNummer(Debitor_ID, dbKey.LeseKey(QStringLiteral("Debitor"), QStringLiteral("Startnummer")));
    }

    query->SQL.SetText(kDebitorUpdate);
    setze("DEBITORNR", DebitorNr);
    setze("WERBUNG_BRIEF", Werbung_Brief);
    setze("WERBUNG_EMAIL", Werbung_Email);
    setze("KURSPROGRAMM", Kursprogramm);
    setze("WERBESTUFE", Werbestufe);
    setze("DEBITOREN_GRUPPE_ID", Debitoren_Gruppe_ID.isEmpty() ? QStringLiteral("0") : Debitoren_Gruppe_ID);
    // Invoice and goods recipient are the customer itself.
    setze("DEBITORNR_RE", DebitorNr);
    setze("DEBITORNR_WE", DebitorNr);
    setze("DEBITOR_SHOP_ID", Debitor_Shop_ID.isEmpty() ? QStringLiteral("-1") : Debitor_Shop_ID);
    setze("SKONTO_TAGE", Skonto_Tage);
    setze("SKONTO_PROZENT", Skonto_Prozent);
    setze("RABATT_PROZENT", Rabatt_Prozent);
    setze("ZAHLUNGSZIEL", Zahlungsziel);
    setze("KREDITLIMIT", Kreditlimit);
    setze("PORTOFREI", Portofrei);
    setze("MAHNSPERRE", Mahnsperre);
    setze("LIEFERSPERRE", Liefersperre);
    setze("RECHNUNGSSPERRE", Rechnungssperre);
    query->ParamByName(QStringLiteral("ANMERKUNGEN")).SetAsMemo(Anmerkungen);
    setze("INAKTIV", jaNein(Geloescht));
    setze("KONTAKTDATEN_ID", Kontaktdaten_ID);
    query->ExecSQL();

    _NeuerDatensatz = false;
}

void TKontakt::schreibeKreditor()
{
    TMyQuery *query = speichern();
    if (_NeuerDatensatz) {
        query->SQL.SetText(kKreditorInsert);
        setze("NAE_FREIE_ARTNR", QStringLiteral("1"));
        query->ParamByName(QStringLiteral("KREDITOR_SEIT")).SetAsDate(Clock::Now().date());
        setze("KONTAKTDATEN_ID", Kontaktdaten_ID);
        query->ExecSQL();
        TDB_Key dbKey;
        Kreditor_ID = letzterSchluessel();
        Kreditor_Nr = laufendeNummer(Kreditor_ID, dbKey.LeseKey(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER")));
    }

    query->SQL.SetText(kKreditorUpdate);
    setze("KREDITOR_NR", Kreditor_Nr);
    setze("KUNDEN_NR", Kunden_Nr);
    setze("INAKTIV", jaNein(Geloescht));
    setze("KONTAKTDATEN_ID", Kontaktdaten_ID);
    query->ExecSQL();

    _NeuerDatensatz = false;
}

void TKontakt::schreibeMitarbeiter()
{
    TMyQuery *query = speichern();
    // Read on every save, as the key store may clone it for this station.
    QString digest;
    {
        TDB_Key dbKey;
        const QString standardPasswort = dbKey.LeseKey(QStringLiteral("Mitarbeiter"), QStringLiteral("StandardPasswort"));
        digest = QString::fromLatin1(MD5Hex(MD5String(StringToAnsi(standardPasswort))));
    }

    if (_NeuerDatensatz) {
        query->SQL.SetText(kMitarbeiterInsert);
        setze("KONTAKTDATEN_ID", Kontaktdaten_ID);
        setze("PASSWORT", digest);
        query->ExecSQL();
        Mitarbeiter_ID = letzterSchluessel();
        Passwort = digest;
    }

    query->SQL.SetText(kMitarbeiterUpdate);
    setze("PASSWORT", Passwort);
    vorgabe(Benutzergruppe_ID, QStringLiteral("1"));
    setze("BENUTZERGRUPPE_ID", Benutzergruppe_ID);
    vorgabe(Abteilung_ID, QStringLiteral("1"));
    setze("ABTEILUNG_ID", Abteilung_ID);
    query->ParamByName(QStringLiteral("ANMERKUNGEN")).SetAsMemo(Anmerkungen);
    vorgabe(MA_ANG_Status_ID, QStringLiteral("1"));
    setze("MA_ANG_STATUS_ID", MA_ANG_Status_ID);
    setze("LOGINNAME", Loginname);
    setze("PERSONALNUMMER", Personalnummer);
    setze("KONTAKTDATEN_ID", Kontaktdaten_ID);
    setze("INAKTIV", jaNein(Geloescht));
    setze("MITARBEITER_ID", Mitarbeiter_ID);
    query->ExecSQL();

    _NeuerDatensatz = false;
}
