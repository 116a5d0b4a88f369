#pragma once
// Data module of the contact records: the queries of search, load and save, all on the
// station's one connection. Only quKontakt (search and load) and quSpeichern (saves)
// are used; the others carry no statement. No control is bound to any of them.

#include "db/MyQuery.h"

#include <QObject>

class TfdmKontakt : public QObject {
    Q_OBJECT
public:
    explicit TfdmKontakt(QObject *parent = nullptr);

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

extern TfdmKontakt *fdmKontakt;
