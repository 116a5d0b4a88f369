#pragma once
// What the master-data form shows and changes of one person, as a plain value: the names,
// login name and personnel number, the department, the language the station speaks to the
// person in, whether the person takes the test, has left (INAKTIV) or is a guest entry (login name beginning with "Gast", as the station
// reads it), and the version of the photo. Reading the form checks every field and says
// in German what is wrong.

#include "auswertung/http/FormFields.h"

#include <QString>
#include <QStringList>

struct PersonValues {
    int id = 0;  // MITARBEITER_ID; 0: not saved yet
    QString nachname;
    QString vorname;
    QString loginname;
    QString personalnummer;
    int abteilungId = 1;  // 1: no department (the row every inner join needs)
    QString abteilung;    // the department's name, for pages and the protocol
    bool esdTest = true;
    bool inaktiv = false;
    QString sprache;  // "pl"; empty: the station's own language
    QString fotoMd5;  // the stored photo's version; empty: none

    bool Gast() const { return loginname.startsWith(QLatin1String("Gast")); }
    // "Nachname, Vorname", or the surname alone.
    QString FullName() const { return vorname.isEmpty() ? nachname : nachname + QStringLiteral(", ") + vorname; }

    // A digest of everything above but the department's name: the form carries it, and a
    // save is refused when the person has changed meanwhile.
    QString Version() const;

    // Field name and its text, as the protocol records them ("NACHNAME" …); the photo by its digest.
    QList<QPair<QString, QString>> ProtocolFields() const;
};

namespace PersonForm {

// The longest values the tables take.
constexpr int MaxName = 100;
constexpr int MaxLogin = 100;
constexpr int MaxPersonalnummer = 50;

// The person's values from a posted form (fields nachname, vorname, loginname,
// personalnummer, abteilung, sprache, esd_test, inaktiv, gast, id). problems lists what is wrong.
PersonValues Read(const FormFields &fields, QStringList &problems);

// The invisible marks that set the direction of the text after them (U+061C, U+200E,
// U+200F, U+202A–U+202E, U+2066–U+2069): a name is data, never layout.
bool IsDirectionControl(char32_t c);

// A text that may stand in a name field: no control characters and no direction marks,
// within the length. Empty when it may; else the reason in German.
QString CheckText(const QString &label, const QString &value, int maxLength, bool required);

}  // namespace PersonForm
