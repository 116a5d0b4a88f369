#pragma once
// Data module of the key store: quDB_Key for every read, quSpeichern for every insert
// and update, shared by all TDB_Key objects, on the station's one connection.

#include "db/MyQuery.h"

#include <QObject>

class TfdmDB_Key : public QObject {
    Q_OBJECT
public:
    explicit TfdmDB_Key(QObject *parent = nullptr);

    TMyQuery *quDB_Key;
    TMyQuery *quSpeichern;
};

extern TfdmDB_Key *fdmDB_Key;
