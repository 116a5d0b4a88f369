#pragma once
// Data module of the key store: one query for reads, one for writes.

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
