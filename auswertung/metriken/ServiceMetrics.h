#pragma once
// /metrics: the stations' state as their heartbeats wrote it (up, last seen, tester,
// waiting verdicts and the age of the oldest, verdicts set aside, clock offset, tester
// checks waiting and due), the day's verdicts per department, and the service's own
// figures (requests, latencies, worker queues, connections). When the database cannot be
// read, the service's own figures still go out, with schwellwacht_database_up 0.

#include "auswertung/metriken/ServiceFigures.h"

#include <QByteArray>
#include <QDateTime>

class TMyConnection;
struct AuswertungSettings;

namespace ServiceMetrics {

QByteArray Render(TMyConnection *connection, const AuswertungSettings &settings, const ServiceFigures &figures, const QDateTime &now);

}  // namespace ServiceMetrics
