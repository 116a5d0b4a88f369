#pragma once
// Data module of the contact records: the queries of search, load and save, all on one
// connection. Only quKontakt (search and load) and quSpeichern (saves) are used; the
// others carry no statement. No control is bound to any of them.
//
// One per thread that works with contacts: the station's main thread on its one
// connection, and each master-data worker of the web overview on its own (a Qt SQL
// connection belongs to the thread that opened it).

#include "db/MyQuery.h"

#include <QObject>

class TfdmKontakt : public QObject {
    Q_OBJECT
public:
    // On the station's connection (FDM->MyCon).
    explicit TfdmKontakt(QObject *parent = nullptr);
    TfdmKontakt(TMyConnection *connection, QObject *parent);

    TMyQuery *quAnrede;
    TMyQuery *quSuchen;
    TMyQuery *quTitel;
    TMyQuery *quSpeichern;
    TMyQuery *quGeschlecht;
    TMyQuery *quDebGruppen;
    TMyQuery *quZivilstand;
    TMyQuery *quAbteilung;
    TMyQuery *quKontakt;
    TMyQuery *quPLZ;
    TMyQuery *quLand;
    TMyQuery *quBild;
    TMyQuery *quMA_ANG_Status;
};

// This thread's data module.
extern thread_local TfdmKontakt *fdmKontakt;
