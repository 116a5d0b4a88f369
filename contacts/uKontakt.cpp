// Search and load of the contact record.

#include "contacts/uKontakt.h"

#include "contacts/ContactSearch.h"
#include "contacts/ufdmKontakt.h"
#include "db/YesNo.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QThread>

namespace {

const QString kNotUniquelyFound = QStringLiteral(
    "Achtung!\r\n"
    "TKontakt: Der eingebene Suchbegriff führte zu keinem eindeutigen Ergebnis.\r\n\r\n"
    "Entweder wurde kein Datensatz, oder aber gleich mehrere gefunden.\r\n\r\n"
    "Bitte versuchen Sie es erneut.");

}  // namespace

// Runs the shared search with bGeloeschteDS as it stands, which outside SuchenInklGeloeschterDS is
// false, so inactive rows are left out.
void TKontakt::Suchen(const QString &Suchbegriff, const QString &DBIndexfeld, bool SortUp)
{
    search(Suchbegriff, DBIndexfeld, SortUp);
}

void TKontakt::SuchenInklGeloeschterDS(const QString &Suchbegriff, const QString &DBIndexfeld, bool SortUp)
{
    bGeloeschteDS = true;
    // The guard resets the flag on every way out, including an exception that search lets through,
    // so a later plain Suchen does not include inactive rows.
    const auto back = qScopeGuard([this] { bGeloeschteDS = false; });
    search(Suchbegriff, DBIndexfeld, SortUp);
}

void TKontakt::search(const QString &searchTerm, const QString &dbIndexfeld, bool sortUp)
{
    TMyQuery *query = fdmKontakt->quKontakt;
    // The statement is rebuilt from empty on each search; when BuildContactSearch marks it not
    // runnable, the query keeps no SQL and is not opened.
    query->SQL.Clear();

    // The busy cursor only where there is a screen: the web overview searches on
    // worker threads of a program without one.
    const bool screen =
        qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (screen)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Bound controls stay frozen while the statement is built and opened; the guard below undoes
    // this and the cursor on every exit, the early return and a thrown exception included.
    query->DisableControls();
    const auto done = qScopeGuard([query, screen] {
        query->EnableControls();
        if (screen)
            QGuiApplication::restoreOverrideCursor();
    });

    try {
        // Contact type, index field, sort direction and the inactive flag choose the statement
        // text; the search term only enters as a parameter.
        const ContactSearchStatement statement = BuildContactSearch(_KontaktArt, dbIndexfeld, sortUp, bGeloeschteDS);
        if (!statement.Runnable)
            return;
        for (const QString &line : statement.Lines)
            query->SQL.Add(line);
        query->ParamByName(kSearchTermParameter).SetAsString(SearchPattern(searchTerm));
        // Only Exception is caught below; any other exception passes on after the guard has
        // re-enabled the controls.
        query->Open();
    } catch (const Exception &) {
        // A search that fails leaves no result; LadeDaten reports that to the person.
        query->Close();
    }
}

void TKontakt::LadeDaten()
{
    const TMyQuery *query = fdmKontakt->quKontakt;
    // Zero rows and several rows both end here with the message, and no field of the record is
    // changed.
    if (query->RecordCount() != 1) {
        Dialogs::ShowMessage(kNotUniquelyFound);
        return;
    }
    // Reads one column of the single row as text; every value goes into the copy below, never
    // straight into the record.
    auto column = [query](const char *name) { return query->FieldByName(QLatin1String(name)).AsString(); };

    // Filled into a copy: a column missing half way must not leave two contacts mixed.
    TgsKontakt neu = *this;
    neu.Kontaktdaten_ID = column("KONTAKTDATEN_ID");
    neu.Geschlecht_ID = column("GESCHLECHT_ID");
    neu.Anrede_ID = column("ANREDE_ID");
    neu.Anrede = column("ANREDE");
    neu.Titel_ID = column("TITEL_ID");
    neu.Firma = column("FIRMA");
    neu.Firma_Zusatz = column("FIRMA_ZUSATZ");
    neu.Vorname = column("VORNAME");
    neu.Nachname = column("NACHNAME");
    // KONTAKTDATEN comes before VORGABEN_ABTEILUNG, so this is the free text.
    neu.Abteilung = column("ABTEILUNG");
    neu.Strasse1 = column("STRASSE1");
    neu.Strasse2 = column("STRASSE2");
    neu.Postfach = column("POSTFACH");
    neu.PLZ_ID = column("PLZ_ID");
    neu.PLZ = column("PLZ");
    neu.Ort = column("ORT");
    neu.Land = column("LAND");
    neu.Tel_P = column("TEL_P");
    neu.Tel_G1 = column("TEL_G1");
    neu.Tel_G2 = column("TEL_G2");
    neu.Fax_P = column("FAX_P");
    neu.Fax_G = column("FAX_G");
    neu.Handy = column("HANDY");
    neu.Email_P = column("EMAIL_P");
    neu.Email_G = column("EMAIL_G");
    neu.Internet = column("INTERNET");
    neu.Geburtstag = column("GEBURTSTAG");
    neu.Kontoinhaber1 = column("KONTOINHABER1");
    neu.Konto1 = column("KONTO1");
    neu.BLZ1 = column("BLZ1");
    neu.Bank1 = column("BANK1");
    neu.Iban1 = column("IBAN1");
    neu.Swift1 = column("SWIFT1");
    neu.Kontoinhaber2 = column("KONTOINHABER2");
    neu.Konto2 = column("KONTO2");
    neu.BLZ2 = column("BLZ2");
    neu.Bank2 = column("BANK2");
    neu.Iban2 = column("IBAN2");
    neu.Swift2 = column("SWIFT2");

    // Only a capital J counts.
    neu.Mitarbeiter = IsYes(query->FieldByName(QStringLiteral("MITARBEITER")).AsString());
    neu.Debitor = IsYes(query->FieldByName(QStringLiteral("DEBITOR")).AsString());
    neu.Kreditor = IsYes(query->FieldByName(QStringLiteral("KREDITOR")).AsString());
    neu.Webkontakt = IsYes(query->FieldByName(QStringLiteral("WEBKONTAKT")).AsString());
    // The role table comes first, so this is the role's INAKTIV, not the master data's.
    neu.Geloescht = IsYes(query->FieldByName(QStringLiteral("INAKTIV")).AsString());

    // The role blocks compare _KontaktArt exactly; a type matching none of Debitor, Kreditor or
    // Mitarbeiter loads only the common columns and the remarks.
    const bool debitor = _KontaktArt == QLatin1String("Debitor");
    const bool kreditor = _KontaktArt == QLatin1String("Kreditor");
    if (debitor) {
        neu.Debitoren_Gruppe_ID = column("DEBITOREN_GRUPPE_ID");
        neu.Debitor_ID = column("DEBITOR_ID");
        neu.Debitor_Shop_ID = column("DEBITOR_SHOP_ID");
        neu.DebitorNr = column("DEBITORNR");
        neu.DebitorNr_WE = column("DEBITORNR_WE");
        neu.DebitorNr_RE = column("DEBITORNR_RE");
        neu.Debitor_seit = column("DEBITOR_SEIT");
        neu.Portofrei = column("PORTOFREI");
        neu.Mahnsperre = column("MAHNSPERRE");
        neu.Rechnungssperre = column("RECHNUNGSSPERRE");
        neu.Liefersperre = column("LIEFERSPERRE");
        neu.Werbung_Brief = column("WERBUNG_BRIEF");
        neu.Werbung_Email = column("WERBUNG_EMAIL");
        neu.Kursprogramm = column("KURSPROGRAMM");
        neu.Werbestufe = column("WERBESTUFE");
    }
    // Payment terms belong to customers and suppliers alike, so they are read for either role.
    if (debitor || kreditor) {
        neu.Skonto_Tage = column("SKONTO_TAGE");
        neu.Skonto_Prozent = column("SKONTO_PROZENT");
        neu.Zahlungsziel = column("ZAHLUNGSZIEL");
        neu.Kreditlimit = column("KREDITLIMIT");
        neu.Rabatt_Prozent = column("RABATT_PROZENT");
    }
    if (kreditor) {
        neu.Kreditor_Art_PF = column("KREDITOR_ART_PF");
        neu.MWST_Nr = column("USTID");
        // Read through IsYes and turned back through YesNo, so the field always holds one of the
        // two forms YesNo gives, whatever text the column had.
        neu.UVP_Bindung = YesNo(IsYes(column("UVP_BINDUNG")));
        neu.Kreditor_Nr = column("KREDITOR_NR");
        neu.Kreditor_ID = column("KREDITOR_ID");
        neu.Kunden_Nr = column("KUNDEN_NR");
    }
    if (_KontaktArt == QLatin1String("Mitarbeiter")) {
        neu.Mitarbeiter_ID = column("MITARBEITER_ID");
        neu.Personalnummer = column("PERSONALNUMMER");
        neu.Loginname = column("LOGINNAME");
        neu.MA_ANG_Status_ID = column("MA_ANG_STATUS_ID");
        neu.Zivilstand_ID = column("ZIVILSTAND_ID");
        // A FOTO that is not a blob throws before the copy is assigned back, so the record keeps
        // all its earlier values and the caller gets the EDatabaseError.
        const TField foto = query->FieldByName(QStringLiteral("FOTO"));
        if (!foto.IsBlob())
            throw EDatabaseError(QStringLiteral("Das Feld FOTO ist kein Blob-Feld."));
        neu.Foto = foto;
        neu.Passwort = column("PASSWORT");
        neu.Gesperrt = column("GESPERRT");
        neu.Benutzergruppe_ID = column("BENUTZERGRUPPE_ID");
        neu.Abteilung_ID = column("ABTEILUNG_ID");
        neu.SetDatum_ESD_Messung(column("DATUM_ESD_MESSUNG"));
    }
    // KREDITOREN has no remarks column, and none of the supplier's joined tables has
    // one: a supplier then has no remarks rather than no load at all.
    neu.Anmerkungen = query->HasField(QStringLiteral("ANMERKUNGEN")) ? column("ANMERKUNGEN") : QString();

    // Only the TgsKontakt part is assigned, so bGeloeschteDS of this object is kept; the record
    // changes in one step after every column was read.
    static_cast<TgsKontakt &>(*this) = neu;
}

bool TKontakt::Datenpruefung()
{
    // Always true, so no save that checks this is ever stopped by it.
    return true;
}
