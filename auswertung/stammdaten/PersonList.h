#pragma once
// The master-data list of people: who is in it (a search text and the filters department,
// active or not, photo, absent today), in which order (a column from a fixed list, up or
// down) and which page of it. A link to the next or the previous page names the row it
// continues from (nach=ID, vor=ID), as the measurement log pages, so a deep page costs
// what the first does; a bare page number (a bookmark, the last page) is counted to.

#include "auswertung/http/FormFields.h"
#include "auswertung/stammdaten/PersonStore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TMyConnection;

struct PersonListFilter {
    enum class Stand { Aktiv, Inaktiv, Alle };
    enum class Choice { Alle, Ja, Nein };

    QString suche;        // start of a name, login name or personnel number
    int abteilungId = 0;  // 0: every department; 1: those without one
    Stand stand = Stand::Aktiv;
    Choice foto = Choice::Alle;
    Choice abwesend = Choice::Alle;  // absent today
    QString sortierung;              // a field of PersonList::SortColumns()
    bool absteigend = false;
    int seite = 1;
    int nach = 0;  // the page begins after this person ...
    int vor = 0;   // ... or ends before this one
    QStringList problems;

    // Input that cannot be used is replaced by the default and named in problems.
    static PersonListFilter FromFields(const FormFields &fields);
    // The filter and the order as fields for links and forms (without the page).
    FormFields ToFields() const;
    // Only the filter, without the order: what a bulk change of "alle Treffer" carries.
    FormFields FilterFields() const;
};

namespace PersonList {

constexpr int RowsPerPage = 50;

struct SortColumn {
    QString field;  // the value of "sortierung"
    QString label;  // the column's heading
};
// The columns the list may be sorted by, the first is the default. Nothing else reaches
// the statement's ORDER BY.
const QList<SortColumn> &SortColumns();

struct Page {
    QList<PersonListEntry> rows;
    int total = 0;  // hits of the filter
    int pages = 1;
    int seite = 1;  // the page shown, within 1..pages
};
// The filter's page; `today` decides who is absent.
Page Read(TMyConnection &connection, const PersonListFilter &filter, const QDate &today);
// Every hit of the filter in the list's order, at most limit (a bulk change of "alle Treffer").
QList<PersonValues> All(TMyConnection &connection, const PersonListFilter &filter, const QDate &today, int limit);

}  // namespace PersonList
