#pragma once
// What the running service tells about itself for /metrics: its request figures, the
// queues of its worker pools and its open connections. The service fills it; the rooms
// below know nothing of the service.

#include "auswertung/metriken/RequestMeter.h"

#include <QList>
#include <QString>

struct PoolFigures {
    QString name;  // "Seiten", "Berichte", "Stammdaten", "Anmeldung"
    int threads = 0;
    int busy = 0;
    int waiting = 0;
};

struct ServiceFigures {
    const RequestMeter *requests = nullptr;  // null: none counted (a service in a test)
    QList<PoolFigures> pools;
    int openConnections = 0;
    long cutOffConnections = 0;
    qint64 startedAtSeconds = 0;  // Unix time the service started
};
