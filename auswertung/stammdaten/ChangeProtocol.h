#pragma once
// The change protocol of the master data (STAMMDATEN_PROTOKOLL): one row per changed
// field with who, when, from where (form or import), which person or department, and the
// value before and after. Rows are only added, inside the transaction of the change they
// record, so a change and its record stand or fall together.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TMyConnection;

struct ProtocolEntry {
    QString vorgang;  // "angelegt", "geändert", "Foto", "Abwesenheit", "Abteilung"
    int mitarbeiterId = 0;
    int abteilungId = 0;
    QString feld;
    QString alt;
    QString neu;
};

struct ProtocolRow {
    qint64 id = 0;
    QDateTime zeitpunkt;
    QString benutzer;
    QString herkunft;
    ProtocolEntry entry;
    QString person;      // "Nachname, Vorname" when the row names a person
    QString department;  // the department's name when the row names one
};

namespace ChangeProtocol {

// The fields whose values differ (the old value empty for a new person); a field in
// both lists with the same text is left out.
QList<ProtocolEntry> Differences(const QString &vorgang, int mitarbeiterId, const QList<QPair<QString, QString>> &before,
                                 const QList<QPair<QString, QString>> &after);

// Adds the rows in one statement (inside the caller's transaction).
void Write(TMyConnection &connection, const QString &user, const QString &herkunft, const QDateTime &when,
           const QList<ProtocolEntry> &entries);

struct Filter {
    int mitarbeiterId = 0;  // 0: everyone
    int abteilungId = 0;    // 0: every department
    QString benutzer;       // empty: every user
    QString vorgang;        // empty: every kind
    QDateTime von, bis;     // invalid: open
    qint64 beforeId = 0;    // rows older than this one (paging); 0: the newest
};
// The kinds of change the rows name, for choosing one.
const QStringList &Kinds();

// Newest first, at most limit rows.
QList<ProtocolRow> Read(TMyConnection &connection, const Filter &filter, int limit);

}  // namespace ChangeProtocol
