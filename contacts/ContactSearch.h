#pragma once
// The statement of the contact search, built from fixed pieces: the kind's head, the
// condition on the searched field, the kind's join and filter block, the sort keys.
//
// The search term never enters the text: the condition compares the field with the
// parameter ":Suchbegriff" (LIKE, so "%" and "_" in the term stay wildcards; prefix
// fields append "%" on the server). The LIKE escape character is "|" instead of the
// backslash, so a backslash in the term is plain text on every server and in every
// SQL mode; SearchPattern doubles a "|" of the term for the same reason.

#include <QString>
#include <QStringList>

struct ContactSearchStatement {
    // The statement's lines, in order. Empty when Runnable is false.
    QStringList Lines;
    // false: the field is unknown and is no plain column name either, so it cannot
    // stand in the sort key; the search then opens nothing.
    bool Runnable = true;
};

// Name of the parameter that carries the search term.
extern const QString kSearchTermParameter;

// Builds the statement for a kind ("Debitor", "Kreditor", "Mitarbeiter"; any other
// kind gets neither head nor block), a field name out of the fifteen search fields,
// the sort direction and whether inactive rows are included.
ContactSearchStatement BuildContactSearch(const QString &contactKind, const QString &dbIndexfeld, bool sortUp, bool includeInactive);

// The value bound to ":Suchbegriff": the term with the escape character doubled.
QString SearchPattern(const QString &searchTerm);
