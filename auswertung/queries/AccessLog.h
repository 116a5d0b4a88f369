#pragma once
// Who looked at whom (ZUGRIFFSPROTOKOLL): one row for every view of one person's data in
// the web overview, with the user, the moment, what was looked at and which person. The
// row is written before the page goes out, so a view that could not be recorded is not
// shown. The service's accounts may only add rows (never change or delete one); the
// retention run removes them after their period. The role Datenschutz reads them.
//
// The one statement of this room that writes: the record of what was read.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TMyConnection;

struct AccessEntry {
    QDateTime zeitpunkt;
    QString benutzer;
    QString was;            // one of AccessLog's kinds below
    int mitarbeiterId = 0;  // 0: no one person (an export of a period or department)
    QString umfang;         // what exactly: the period, the filter
};

struct AccessRow {
    qint64 id = 0;
    AccessEntry entry;
    QString person;  // "Nachname, Vorname" as the master data has it now (anonymised: "Ausgeschieden")
    QString personalnummer;
};

namespace AccessLog {

// What was looked at.
inline const QString Verlauf = QStringLiteral("Verlauf");                 // /mitarbeiter?id=
inline const QString Messprotokoll = QStringLiteral("Messprotokoll");     // /messungen for one person
inline const QString MessungenCsv = QStringLiteral("Export Messungen");   // /messungen.csv
inline const QString Nachweis = QStringLiteral("Nachweis (Druck)");       // /messungen/druck
inline const QString HeuteCsv = QStringLiteral("Export Heute");           // /heute.csv
inline const QString Stammdaten = QStringLiteral("Stammdaten");           // /stammdaten/person?id=
inline const QString Foto = QStringLiteral("Foto");                       // /stammdaten/foto
inline const QString Aenderungen = QStringLiteral("Änderungsprotokoll");  // /stammdaten/protokoll?id=
inline const QString Auskunft = QStringLiteral("Auskunft");               // a person's own copy
inline const QString Zugriffe = QStringLiteral("Zugriffsprotokoll");      // /datenschutz for one person, its export
inline const QString ApiPerson = QStringLiteral("Person (API)");          // PUT /api/v1/personen/…: a stored person's fields

// Every kind, for the page's filter.
const QStringList &Kinds();

// Adds the row in a transaction of its own (the reader's session is read-only otherwise).
// Throws EMyError: then the view must not be shown.
void Write(TMyConnection &connection, const AccessEntry &entry);

struct Filter {
    QDate von, bis;         // invalid: open
    QString benutzer;       // exact, any case; empty: everyone
    int mitarbeiterId = 0;  // 0: about anyone
    QString person;         // the beginning of the person's surname, first name or personnel number; empty: anyone
    QString was;            // empty: every kind
    qint64 beforeId = 0;    // rows older than this one (paging); 0: the newest
};

// Newest first, at most limit rows.
QList<AccessRow> Read(TMyConnection &connection, const Filter &filter, int limit);
// Every row of the filter, newest first, in chunks; row() returns false to stop.
void ReadAll(TMyConnection &connection, const Filter &filter, const std::function<bool(const AccessRow &)> &row);

constexpr int ChunkRows = 2000;

}  // namespace AccessLog
