#pragma once
// A person's own copy of everything stored about them (the right of access): the master
// data as stored (every column of their employee and contact rows; the password only as
// "set", never its digest), the photo, every absence (withdrawn ones too), every verdict
// under their number, the door's openings on their valid pass, the checks of a tester they
// made (by their personnel number), the
// change protocol about them and who looked at their data. Only rows that name this
// person: nothing of anybody else.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TMyConnection;

struct CopyTable {
    QString title;     // "Messungen"
    QString fileName;  // "messungen.csv"
    QString note;      // what the table holds, in a sentence
    QStringList header;
    QList<QStringList> rows;
};

struct PersonCopy {
    int id = 0;
    QString name;  // "Nachname, Vorname"
    bool guestEntry = false;
    QByteArray photo;         // JPEG; empty when none
    QList<CopyTable> tables;  // the master data first

    // Everything stored about the person; nothing when there is no such person. Throws EMyError.
    static std::optional<PersonCopy> Collect(TMyConnection &connection, int id);
};
