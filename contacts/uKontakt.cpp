// Search and load of the contact record.

#include "contacts/uKontakt.h"

#include "contacts/KontaktSuchanweisung.h"
#include "contacts/ufdmKontakt.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QGuiApplication>
#include <QCursor>
#include <QScopeGuard>

namespace {

const QString kKeinEindeutigesErgebnis = QStringLiteral(
    "Achtung!\r\n"
    "TKontakt: Der eingebene Suchbegriff führte zu keinem eindeutigen Ergebnis.\r\n\r\n"
    "Entweder wurde kein Datensatz, oder aber gleich mehrere gefunden.\r\n\r\n"
    "Bitte versuchen Sie es erneut.");

bool istJa(const TField &field) { return field.AsString() == QLatin1String("J"); }

}  // namespace

void TKontakt::Suchen(const QString &Suchbegriff, const QString &DBIndexfeld, bool SortUp)
{
    suchen(Suchbegriff, DBIndexfeld, SortUp);
}

void TKontakt::SuchenInklGeloeschterDS(const QString &Suchbegriff, const QString &DBIndexfeld, bool SortUp)
{
    bGeloeschteDS = true;
    const auto zurueck = qScopeGuard([this] { bGeloeschteDS = false; });
    suchen(Suchbegriff, DBIndexfeld, SortUp);
}

void TKontakt::suchen(const QString &suchbegriff, const QString &dbIndexfeld, bool sortUp)
{
    TMyQuery *query = fdmKontakt->quKontakt;
    query->SQL.Clear();

    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    query->DisableControls();
    const auto fertig = qScopeGuard([query] {
        query->EnableControls();
        QGuiApplication::restoreOverrideCursor();
    });

    try {
        const TKontaktSuchanweisung anweisung = BaueKontaktSuche(_KontaktArt, dbIndexfeld, sortUp, bGeloeschteDS);
        if (!anweisung.Ausfuehrbar)
            return;
        for (const QString &zeile : anweisung.Zeilen)
            query->SQL.Add(zeile);
        query->ParamByName(kSuchbegriffParameter).SetAsString(SuchMuster(suchbegriff));
        query->Open();
    } catch (const Exception &) {
        // A search that fails leaves no result; LadeDaten reports that to the person.
        query->Close();
    }
}

void TKontakt::LadeDaten()
{
    const TMyQuery *query = fdmKontakt->quKontakt;
    if (query->RecordCount() != 1) {
        Dialogs::ShowMessage(kKeinEindeutigesErgebnis);
        return;
    }
    auto spalte = [query](const char *name) { return query->FieldByName(QLatin1String(name)).AsString(); };

    // Filled into a copy: a column missing half way must not leave two contacts mixed.
    TgsKontakt neu = *this;
    neu.Kontaktdaten_ID = spalte("KONTAKTDATEN_ID");
    neu.Geschlecht_ID = spalte("GESCHLECHT_ID");
    neu.Anrede_ID = spalte("ANREDE_ID");
    neu.Anrede = spalte("ANREDE");
    neu.Titel_ID = spalte("TITEL_ID");
    neu.Firma = spalte("FIRMA");
    neu.Firma_Zusatz = spalte("FIRMA_ZUSATZ");
    neu.Vorname = spalte("VORNAME");
    neu.Nachname = spalte("NACHNAME");
    // KONTAKTDATEN comes before VORGABEN_ABTEILUNG, so this is the free text.
    neu.Abteilung = spalte("ABTEILUNG");
    neu.Strasse1 = spalte("STRASSE1");
    neu.Strasse2 = spalte("STRASSE2");
    neu.Postfach = spalte("POSTFACH");
    neu.PLZ_ID = spalte("PLZ_ID");
    neu.PLZ = spalte("PLZ");
    neu.Ort = spalte("ORT");
    neu.Land = spalte("LAND");
    neu.Tel_P = spalte("TEL_P");
    neu.Tel_G1 = spalte("TEL_G1");
    neu.Tel_G2 = spalte("TEL_G2");
    neu.Fax_P = spalte("FAX_P");
    neu.Fax_G = spalte("FAX_G");
    neu.Handy = spalte("HANDY");
    neu.Email_P = spalte("EMAIL_P");
    neu.Email_G = spalte("EMAIL_G");
    neu.Internet = spalte("INTERNET");
    neu.Geburtstag = spalte("GEBURTSTAG");
    neu.Kontoinhaber1 = spalte("KONTOINHABER1");
    neu.Konto1 = spalte("KONTO1");
    neu.BLZ1 = spalte("BLZ1");
    neu.Bank1 = spalte("BANK1");
    neu.Iban1 = spalte("IBAN1");
    neu.Swift1 = spalte("SWIFT1");
    neu.Kontoinhaber2 = spalte("KONTOINHABER2");
    neu.Konto2 = spalte("KONTO2");
    neu.BLZ2 = spalte("BLZ2");
    neu.Bank2 = spalte("BANK2");
    neu.Iban2 = spalte("IBAN2");
    neu.Swift2 = spalte("SWIFT2");

    // Only a capital J counts.
    neu.Mitarbeiter = istJa(query->FieldByName(QStringLiteral("MITARBEITER")));
    neu.Debitor = istJa(query->FieldByName(QStringLiteral("DEBITOR")));
    neu.Kreditor = istJa(query->FieldByName(QStringLiteral("KREDITOR")));
    neu.Webkontakt = istJa(query->FieldByName(QStringLiteral("WEBKONTAKT")));
    // The role table comes first, so this is the role's INAKTIV, not the master data's.
    neu.Geloescht = istJa(query->FieldByName(QStringLiteral("INAKTIV")));

    const bool debitor = _KontaktArt == QLatin1String("Debitor");
    const bool kreditor = _KontaktArt == QLatin1String("Kreditor");
    if (debitor) {
        neu.Debitoren_Gruppe_ID = spalte("DEBITOREN_GRUPPE_ID");
        neu.Debitor_ID = spalte("DEBITOR_ID");
        neu.Debitor_Shop_ID = spalte("DEBITOR_SHOP_ID");
        neu.DebitorNr = spalte("DEBITORNR");
        neu.DebitorNr_WE = spalte("DEBITORNR_WE");
        neu.DebitorNr_RE = spalte("DEBITORNR_RE");
        neu.Debitor_seit = spalte("DEBITOR_SEIT");
        neu.Portofrei = spalte("PORTOFREI");
        neu.Mahnsperre = spalte("MAHNSPERRE");
        neu.Rechnungssperre = spalte("RECHNUNGSSPERRE");
        neu.Liefersperre = spalte("LIEFERSPERRE");
        neu.Werbung_Brief = spalte("WERBUNG_BRIEF");
        neu.Werbung_Email = spalte("WERBUNG_EMAIL");
        neu.Kursprogramm = spalte("KURSPROGRAMM");
        neu.Werbestufe = spalte("WERBESTUFE");
    }
    if (debitor || kreditor) {
        neu.Skonto_Tage = spalte("SKONTO_TAGE");
        neu.Skonto_Prozent = spalte("SKONTO_PROZENT");
        neu.Zahlungsziel = spalte("ZAHLUNGSZIEL");
        neu.Kreditlimit = spalte("KREDITLIMIT");
        neu.Rabatt_Prozent = spalte("RABATT_PROZENT");
    }
    if (kreditor) {
        neu.Kreditor_Art_PF = spalte("KREDITOR_ART_PF");
        neu.MWST_Nr = spalte("USTID");
        neu.UVP_Bindung = spalte("UVP_BINDUNG") == QLatin1String("J") ? QStringLiteral("J") : QStringLiteral("N");
        neu.Kreditor_Nr = spalte("KREDITOR_NR");
        neu.Kreditor_ID = spalte("KREDITOR_ID");
        neu.Kunden_Nr = spalte("KUNDEN_NR");
    }
    if (_KontaktArt == QLatin1String("Mitarbeiter")) {
        neu.Mitarbeiter_ID = spalte("MITARBEITER_ID");
        neu.Personalnummer = spalte("PERSONALNUMMER");
        neu.Loginname = spalte("LOGINNAME");
        neu.MA_ANG_Status_ID = spalte("MA_ANG_STATUS_ID");
        neu.Zivilstand_ID = spalte("ZIVILSTAND_ID");
        const TField foto = query->FieldByName(QStringLiteral("FOTO"));
        if (!foto.IsBlob())
            throw EDatabaseError(QStringLiteral("Das Feld FOTO ist kein Blob-Feld."));
        neu.Foto = foto;
        neu.Passwort = spalte("PASSWORT");
        neu.Gesperrt = spalte("GESPERRT");
        neu.Benutzergruppe_ID = spalte("BENUTZERGRUPPE_ID");
        neu.Abteilung_ID = spalte("ABTEILUNG_ID");
        neu.SetDatum_ESD_Messung(spalte("DATUM_ESD_MESSUNG"));
    }
    // KREDITOREN has no remarks column, and none of the supplier's joined tables has
    // one: a supplier then has no remarks rather than no load at all.
    neu.Anmerkungen = query->HasField(QStringLiteral("ANMERKUNGEN")) ? spalte("ANMERKUNGEN") : QString();

    static_cast<TgsKontakt &>(*this) = neu;
}

bool TKontakt::Datenpruefung() { return true; }
