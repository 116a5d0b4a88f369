#pragma once
// The rows of an HR file (CSV, see CsvReader) as people: the header names the columns
// Personalnummer, Nachname, Vorname, Abteilung, Loginname, ESD-Test (J/N) and, where
// photos come along, Foto (a file name in the ZIP archive), and wahlweise Sprache (the
// language the station speaks to the person in: de, en, pl, tr, or empty for the station's
// own), in any order and case. Each
// row is checked on its own, as the person form checks a person; a row that cannot be
// taken is refused with its line and the reason, and the others go on. The personnel
// number is the person's key: a number (or login name) that stands in the file twice is
// refused in the later row.

#include "auswertung/stammdaten/PersonValues.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ImportRow {
    int line = 0;
    PersonValues values;  // id 0; abteilung holds the department's name as written
    QString photoFile;    // empty: no photo
};

struct ImportRefusal {
    int line = 0;  // 0: a person of the database (not a row of the file)
    QString personalnummer;
    QString name;
    QString reason;  // German
};

struct ImportRows {
    QString problem;  // why the whole file cannot be used (German); empty when it can
    QList<ImportRow> rows;
    QList<ImportRefusal> refusals;
    QStringList personalnummern;  // every number the file names, refused rows included (lower case)
    bool windows1252 = false;     // some lines were not UTF-8
    bool hasPhotoColumn = false;
    bool hasLanguageColumn = false;  // without it, everybody keeps the language they have
};

namespace ImportRowsReader {

// More data rows make the file unusable (the body limit of the upload bounds it as well).
constexpr int MaxRows = 100'000;

ImportRows Read(const QByteArray &csv);

}  // namespace ImportRowsReader
