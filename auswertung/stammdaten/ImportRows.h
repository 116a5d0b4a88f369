#pragma once
// The rows of an HR file (CSV, see CsvReader) as people: the header names the columns
// Personalnummer, Nachname, Vorname, Abteilung, Loginname, ESD-Test (J/N) and, where
// photos come along, Foto (a file name in the ZIP archive), and wahlweise Sprache (the
// language the station speaks to the person in: de, en, pl, tr, or empty for the station's
// own), and wahlweise PIN zurücksetzen (J: the person's PIN is cleared; N or empty: it
// stays), in any order and case. Each
// row is checked on its own, as the person form checks a person; a row that cannot be
// taken is refused with its line and the reason, and the others go on. The personnel
// number is the person's key: a number (or login name) that stands in the file twice is
// refused in the later row.

#include "auswertung/stammdaten/PersonValues.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ImportRow {
    int line = 0;
    PersonValues values;      // id 0; abteilung holds the department's name as written
    QString photoFile;        // empty: no photo
    bool hasSprache = false;  // the row says the language (else the person keeps theirs)
    bool resetPin = false;    // PIN zurücksetzen = J
};

// One person's values as they came (texts, unchecked): a row of the file, or a person of
// the API's JSON.
struct ImportCells {
    QString personalnummer;
    QString nachname;
    QString vorname;
    QString abteilung;
    QString loginname;
    QString esdTest;  // "J", "N", "ja", "1" …
    QString foto;     // a file name in the archive (or the API's name for an inline photo)
    QString sprache;
    bool hasSprache = false;
    QString pinZuruecksetzen;  // J/N; empty: N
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

// The checks of every row, one row after the other, as the person form checks a person:
// the texts, J/N, the language, no guest, and no personnel number or login name that an
// earlier row has. Both the CSV file and the API's lists go through it.
class ImportRowChecker {
public:
    // unit: what a line is called in the reasons ("Zeile" of a file, "Eintrag" of a list).
    explicit ImportRowChecker(QString unit = QStringLiteral("Zeile")) : m_unit(std::move(unit)) {}
    // reasons: what the caller found wrong already (a short row, a value of the wrong type).
    void Add(int line, const ImportCells &cells, QStringList reasons = {});
    ImportRows &Result() { return m_result; }

private:
    QString m_unit;
    ImportRows m_result;
    QHash<QString, int> m_numberLine;
    QHash<QString, int> m_loginLine;
};

namespace ImportRowsReader {

// More data rows make the file unusable (the body limit of the upload bounds it as well).
constexpr int MaxRows = 100'000;

ImportRows Read(const QByteArray &csv);

// J/N as HR systems write it ("ja", "x", "0" …); nothing when it is neither.
std::optional<bool> YesNo(const QString &text);

}  // namespace ImportRowsReader
