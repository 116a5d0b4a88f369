#pragma once
// The station's way for a verdict, without a window: the verdict writer journals it and
// the database worker, on a connection of its own, writes what the journal holds. Counts
// what the writer reports.

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "measurement/logic/VerdictWriter.h"

#include <QString>
#include <QStringList>

#include <memory>

class VerdictPath {
public:
    VerdictPath(const ConnectionSettings &settings, const QString &journal);

    // As the measurement screen records a verdict; returns its identity once the worker
    // has answered.
    QString Record(const MeasurementVerdict &verdict);
    // Writes what waits in the journal now, as a load the server answered asks; returns how
    // many verdicts went in.
    int Replay();
    // A statement on the worker's own connection, as the station's jobs run them: the
    // first row's values.
    QStringList SessionValues(const QString &sql);

    TDatabaseWorker worker;
    std::unique_ptr<TVerdictWriter> writer;
    QStringList written;
    QStringList setAside;
    int waits = 0;
    QString reason;  // of the last wait or refusal

private:
    void settle();
};
