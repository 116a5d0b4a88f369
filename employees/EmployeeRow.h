#pragma once
// One employee as the grid and the measurement need them: the row of the grid's list,
// without the photo's bytes.

#include <QString>

struct EmployeeRow {
    int Id = 0;
    QString Nachname;
    QString Vorname;
    QString Loginname;
    QString DatumEsdMessung;  // "dd.MM.yyyy hh:mm:ss", empty when none
    // May have a photo: the list cannot tell without reading the photo, the fetch does.
    bool HasPhoto = false;
    // The server's version of the photo (MD5 of its bytes); empty when unknown – no photo,
    // or a database that keeps no versions (yet) – and then fetched again every few minutes.
    QString PhotoVersion;
    // Rows that the contact search of this employee finds; the grid shows only
    // employees it finds exactly once.
    int ContactMatches = 1;
    // The number a badge reader types for this employee (may be empty).
    QString Personalnummer;
    // The language the station speaks to this employee in (SPRACHE, "pl"); empty: the
    // station's own, also on a database that keeps no languages (yet).
    QString Sprache;

    bool FoundOnce() const { return ContactMatches == 1; }
    // Surname, one blank, first name, as the grid labels a photo.
    QString Caption() const { return Nachname + QLatin1Char(' ') + Vorname; }
};
