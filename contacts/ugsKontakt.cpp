/*
 * Resets a contact record for a given kind. It clears the text fields and flags of the master data
 * and of the employee and customer roles, empties the borrowed photo, and shows a message when the
 * kind is not one of the three known.
 */
#include "contacts/ugsKontakt.h"

#include "platform/Dialogs.h"

namespace {

const QString kWrongContactKind = QStringLiteral(
    "Das Objekt TKontakt wurde fehlerhaft initialisiert.\r\n"
    "Erlaubte Übergabeparameter sind: \r\n"
    "- Debitor\r\n"
    "- Kreditor\r\n"
    "- Mitarbeiter");

}  // namespace

void TgsKontakt::Init(const QString &sKontaktart)
{
    // After Init the record counts as existing, so a save updates unless _NeuerDatensatz is set
    // again.
    _NeuerDatensatz = false;
    _KontaktArt = sKontaktart;

    // The pointer lists clear each group in one loop. A text field left out of them keeps its
    // previous value, so a new field must be added here to be reset.
    for (QString *field : {&Kontaktdaten_ID, &Geschlecht_ID, &Anrede_ID,     &Anrede,   &Titel_ID, &Firma,  &Firma_Zusatz,  &Vorname,
                           &Nachname,        &Strasse1,      &Strasse2,      &Postfach, &PLZ_ID,   &PLZ,    &Ort,           &Land,
                           &Tel_P,           &Tel_G1,        &Tel_G2,        &Fax_P,    &Fax_G,    &Handy,  &Email_P,       &Email_G,
                           &Internet,        &Geburtstag,    &Kontoinhaber1, &Konto1,   &BLZ1,     &Bank1,  &Iban1,         &Swift1,
                           &Kontoinhaber2,   &Konto2,        &BLZ2,          &Bank2,    &Iban2,    &Swift2, &Zivilstand_ID, &Zivilstand})
        field->clear();

    Mitarbeiter = false;
    Debitor = false;
    Kreditor = false;
    Webkontakt = false;
    Geloescht = false;

    for (QString *field : {&Mitarbeiter_ID, &Abteilung_ID, &Abteilung, &Personalnummer, &Loginname, &MA_ANG_Status_ID})
        field->clear();
    // Empties the optional, so Foto no longer refers to a row of the search query.
    Foto.reset();
    for (QString *field : {&Passwort,        &Gesperrt,      &Benutzergruppe_ID, &Anmerkungen,    &Debitor_ID,  &Debitor_Shop_ID,
                           &DebitorNr,       &DebitorNr_WE,  &DebitorNr_RE,      &Debitor_seit,   &Skonto_Tage, &Skonto_Prozent,
                           &Zahlungsziel,    &Kreditlimit,   &Portofrei,         &Rabatt_Prozent, &Mahnsperre,  &Liefersperre,
                           &Rechnungssperre, &Werbung_Brief, &Werbung_Email,     &Kursprogramm,   &Werbestufe,  &Debitoren_Gruppe_ID})
        field->clear();

    // The check runs last and is case-sensitive: an unknown kind such as "debitor" is still stored
    // and the record still cleared, and only the message tells of it.
    if (_KontaktArt != QLatin1String("Debitor") && _KontaktArt != QLatin1String("Mitarbeiter") && _KontaktArt != QLatin1String("Kreditor"))
        Dialogs::ShowMessage(kWrongContactKind);
}
