#pragma once
// Data module of the key store: quDB_Key for every read, quSpeichern for every insert
// and update, shared by all TDB_Key objects of a thread, on that thread's connection
// (one per thread, as the contact records' data module).

#include "db/MyQuery.h"

#include <QObject>

class TfdmDB_Key : public QObject {
    Q_OBJECT
public:
    // On the station's connection (FDM->MyCon).
    explicit TfdmDB_Key(QObject *parent = nullptr);
    TfdmDB_Key(TMyConnection *connection, QObject *parent);

    TMyQuery *quDB_Key;
    TMyQuery *quSpeichern;
};

// This thread's data module.
extern thread_local TfdmDB_Key *fdmDB_Key;
