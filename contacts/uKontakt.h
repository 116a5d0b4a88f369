#pragma once
// The contact record with its database work: search and load on fdmKontakt->quKontakt,
// save into KONTAKTDATEN and the role tables on fdmKontakt->quSpeichern.

#include "contacts/ugsKontakt.h"

class TKontakt : public TgsKontakt {
public:
    // Opens the search for one field; the result stays open on quKontakt (the photo
    // readers take FOTO from it). Reports nothing: a failed search leaves no result,
    // and the following LadeDaten says so.
    void Suchen(const QString &Suchbegriff, const QString &DBIndexfeld, bool SortUp);
    // The same search, inactive rows included.
    void SuchenInklGeloeschterDS(const QString &Suchbegriff, const QString &DBIndexfeld, bool SortUp);
    // Copies the one row found into the record; none or several: a message, and the
    // record keeps every value.
    void LadeDaten();

    // The validation hook of the save; nothing to check yet.
    bool Datenpruefung();

    // Writes master data and role row as one unit. true when everything went through;
    // on false nothing of it reached the database and the record is as before.
    bool SpeichereDaten();
    // The role saves, each one unit as well. The customer save lets its failure through
    // to the caller, the supplier save reports "NICHT gespeichert", the employee save
    // returns false quietly.
    bool SpeichereDaten_Debitor();
    bool SpeichereDaten_Kreditor();
    bool SpeichereDaten_Mitarbeiter();

private:
    void search(const QString &searchTerm, const QString &dbIndexfeld, bool sortUp);

    // The statements of the saves; they raise on any failure and leave committing to
    // the unit around them.
    void writeMasterData();
    void writeDebitor();
    void writeKreditor();
    void writeMitarbeiter();

    bool bGeloeschteDS = false;
};
