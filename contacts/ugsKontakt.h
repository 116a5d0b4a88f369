#pragma once
// The plain contact record: one contact's master data together with one role
// (employee, customer or supplier). Every value is text as the database gives it or
// takes it; five yes/no columns are flags. The database work lives in TKontakt.

#include "db/MyQuery.h"

#include <QString>
#include <optional>

class TgsKontakt {
public:
    // Sets the kind and clears the record. The supplier fields and the date of the
    // last ESD measurement are kept, as every caller expects.
    void Init(const QString &sKontaktart);

    QString GetDatum_ESD_Messung() const { return FDatum_ESD_Messung; }
    void SetDatum_ESD_Messung(const QString &Value) { FDatum_ESD_Messung = Value; }

    // true: the next save inserts the rows instead of updating them.
    bool _NeuerDatensatz = false;
    // "Debitor", "Kreditor" or "Mitarbeiter"; anything else is kept but builds nothing.
    QString _KontaktArt;

    // Master data (KONTAKTDATEN).
    QString Kontaktdaten_ID;
    QString Firma;
    QString Firma_Zusatz;
    QString Geschlecht_ID;
    QString Anrede_ID;
    QString Anrede;
    QString Titel_ID;
    QString Nachname;
    QString Vorname;
    QString Strasse1;
    QString Strasse2;
    QString Postfach;
    QString PLZ_ID;
    QString PLZ;
    QString Ort;
    QString Land;
    QString Tel_P;
    QString Handy;
    QString Tel_G1;
    QString Tel_G2;
    QString Fax_P;
    QString Fax_G;
    QString Email_P;
    QString Email_G;
    QString Internet;
    // German short date; "01.01.1000" stands for an unknown birthday.
    QString Geburtstag;
    QString Zivilstand_ID;
    QString Zivilstand;
    QString Kontoinhaber1;
    QString Konto1;
    QString BLZ1;
    QString Bank1;
    QString Iban1;
    QString Swift1;
    QString Kontoinhaber2;
    QString Konto2;
    QString BLZ2;
    QString Bank2;
    QString Iban2;
    QString Swift2;
    bool Mitarbeiter = false;
    bool Debitor = false;
    bool Kreditor = false;
    bool Webkontakt = false;
    bool Geloescht = false;

    // Employee role (MITARBEITER).
    QString Mitarbeiter_ID;
    QString Abteilung_ID;
    QString Gesperrt;
    QString Passwort;
    QString Benutzergruppe_ID;
    QString Anmerkungen;
    QString MA_ANG_Status_ID;
    QString Loginname;
    // The FOTO column of the current row of the contact search (fdmKontakt->quKontakt).
    // Borrowed: valid until that query is searched again or closed; empty after Init.
    std::optional<TField> Foto;
    QString Personalnummer;

    // Customer role (DEBITOREN).
    QString Debitor_ID;
    QString Abteilung;  // free text of the master data, not the department table
    QString Debitor_Shop_ID;
    QString DebitorNr;
    QString DebitorNr_WE;
    QString DebitorNr_RE;
    QString Debitor_seit;
    QString Skonto_Tage;
    QString Skonto_Prozent;
    QString Zahlungsziel;
    QString Kreditlimit;
    QString Portofrei;
    QString Rabatt_Prozent;
    QString Mahnsperre;
    QString Liefersperre;
    QString Rechnungssperre;
    QString Werbung_Brief;
    QString Werbung_Email;
    QString Kursprogramm;
    QString Werbestufe;
    QString Debitoren_Gruppe_ID;

    // Supplier role (KREDITOREN).
    QString Kreditor_ID;
    QString Kreditor_Nr;
    QString Kunden_Nr;
    QString Kreditor_Art_PF;
    QString MWST_Nr;
    QString Kreditor_seit;
    QString UVP_Bindung;  // "J" or "N"

private:
    // Text of the last passed measurement as loaded; readers convert it themselves.
    QString FDatum_ESD_Messung;
};
