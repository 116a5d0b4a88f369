#pragma once
// Absences from a CSV file (columns Personalnummer, von, bis, Art; header row; ";" or
// ",", UTF-8 or Windows-1252, read by CsvReader). Planning reads the file against the
// database and writes nothing: which absences would be added, which are there already,
// and every refused line with its reason. Applying plans the same file again under the
// master-data lock and writes the new ones in one transaction, so a file imported twice
// adds nothing the second time.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "auswertung/stammdaten/Absence.h"

class TMyConnection;

struct AbsenceImportLine {
    int line = 0;  // of the file
    QString personalnummer;
    QString person;  // "Nachname, Vorname" when found
    Absence absence;
    QString reason;  // why it is refused or left out; empty when it is added
};

struct AbsenceImportPlan {
    QStringList problems;  // the file as a whole cannot be read (missing column, no rows)
    QList<AbsenceImportLine> added;
    QList<AbsenceImportLine> known;    // the same absence is there already
    QList<AbsenceImportLine> refused;  // with their reasons

    bool Readable() const { return problems.isEmpty(); }
};

namespace AbsenceImport {

// Files larger than this are refused before they are read.
constexpr qsizetype MaxBytes = 5 * 1024 * 1024;

AbsenceImportPlan Plan(TMyConnection &connection, const QByteArray &file);
// Plans the file again and writes what it adds, in one transaction. `expectedAdded` is the
// number of the preview the user confirmed: when the database changed meanwhile and the
// plan differs, nothing is written and the new plan comes back to be looked at again.
AbsenceImportPlan Apply(TMyConnection &connection, const QByteArray &file, int expectedAdded, const QString &user, const QDateTime &when,
                        bool &written);

}  // namespace AbsenceImport
