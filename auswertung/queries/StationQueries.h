#pragma once
// What the stations wrote about themselves (ESD_STATIONEN and its history), with every age
// told against the database server's clock, so that the service's own clock plays no part.

#include <QDateTime>
#include <QList>
#include <QString>

class TMyConnection;

struct StationInfo {
    QString station;
    QString version;
    QDateTime gestartetAm;  // the station's clock
    QDateTime lastSeen;     // the server's clock
    int silentSeconds = 0;  // since the last write, by the server's clock
    bool testerConnected = false;
    int testerSinceSeconds = -1;  // since the tester's last change; -1: never changed
    bool databaseReachable = true;
    int waiting = 0;
    int waitingSeconds = -1;  // age of the oldest waiting verdict; -1: none waits
    int setAside = 0;
    int checksWaiting = 0;          // checks of the tester kept by the station for the database
    int checksWaitingSeconds = -1;  // age of the oldest; -1: none waits
    QString doorProblem;
    QDateTime lastVerdict;  // the station's clock
    int clockOffsetSeconds = 0;
    QString encryption;              // the cipher of the station's connection; empty: plain (or a station too old to tell)
    QDateTime certificateExpiry;     // UTC, the server certificate's end as the station saw it; invalid: unknown
    int certificateSecondsLeft = 0;  // until then, by the server's clock (negative: over)
};

struct StationEvent {
    qint64 id = 0;
    QString station;
    QDateTime at;  // the server's clock
    QString merkmal;
    bool ok = true;
    QString text;
};

namespace StationQueries {

// Every station, by name. An empty list when the stations never wrote (or the database
// has no such table yet: NoTable is set then).
QList<StationInfo> Stations(TMyConnection &connection, bool *noTable = nullptr);
// The changes of the last days, newest first, at most limit.
QList<StationEvent> History(TMyConnection &connection, int days, int limit);
// The lines written after the line with this id, in the order written (at most limit);
// afterId -1: none, only the newest id is found out (NewestId).
QList<StationEvent> LinesAfter(TMyConnection &connection, qint64 afterId, int limit);
qint64 NewestId(TMyConnection &connection);

}  // namespace StationQueries
