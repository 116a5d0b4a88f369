#pragma once
// What a turnstile or an MES asks about one person: everything in one statement, found
// by the personnel number's index (the badge's number), the last verdict by the index of
// the person's verdicts and the absence of the day by the person's absences — a few index
// reads whatever the tables hold.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TMyConnection;

struct PersonStatusRow {
    int id = 0;
    QString personalnummer;  // as stored (the server compares without regard to case)
    bool inaktiv = false;
    bool esdTest = true;
    bool guest = false;     // a guest entry (login "Gast…")
    QString abteilung;      // whose shifts count
    QDateTime lastPass;     // DATUM_ESD_MESSUNG; invalid: never
    QDateTime lastVerdict;  // the newest verdict; invalid: none
    bool lastVerdictPassed = false;
    QDate absentUntil;  // the last day of the absence that covers `today`; invalid: present
};

namespace PersonStatus {

// The people whose number the server takes as equal (at most a few); the caller picks
// the exact one. table: the measurement table (the benchmark's copy without indexes).
QList<PersonStatusRow> Find(TMyConnection &connection, const QString &personalnummer, const QDate &today,
                            const QString &table = QStringLiteral("ESD_MESSWERTE_SCHUHE"));

}  // namespace PersonStatus
