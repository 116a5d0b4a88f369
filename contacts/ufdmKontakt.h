#pragma once
// Data module of the contact records: the queries of search, load and save.

#include "db/MyQuery.h"

#include <QObject>

class TfdmKontakt : public QObject {
    Q_OBJECT
public:
    explicit TfdmKontakt(QObject *parent = nullptr);

    TMyQuery *quKontakt;
    TMyQuery *quSpeichern;
};

extern TfdmKontakt *fdmKontakt;
