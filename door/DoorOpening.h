#pragma once
// One opening of the door on a pass that was still valid: a row of ESD_TUER_PROTOKOLL.
// No verdict is written for it, so this is the only trace that the person went in.

#include <QDateTime>
#include <QString>

struct DoorOpening {
    QString Kennung;  // a UUID given at the opening: written twice, it is there once
    QString Station;
    int Mitarbeiter_ID = 0;
    QDateTime Zeitpunkt;  // the station's clock
    QString Grund;        // why the door opened (EntryCheck::Key: "gueltig")

    // A new opening now, with a fresh identity.
    static DoorOpening Now(const QString &station, int mitarbeiterId, const QString &grund);
};
