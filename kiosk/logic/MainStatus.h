#pragma once
// The text of the main screen's status line, left of the banner: what the station has to
// tell about the database, the grid, its settings, the door and the verdicts, one line
// each; empty while all is well.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TOutageMonitor;

struct MainStatus {
    bool Stalled = false;  // the worker's last job went unanswered
    const TOutageMonitor *Outage = nullptr;
    QStringList Notices;           // employees of the last load whose search found no unique row
    QStringList SettingsProblems;  // entrance settings that could not be used
    QString DoorNotice;
    QStringList VerdictStatus;  // verdicts held, refused or damaged, waiting for somebody
};

// nowMs: the monotonic clock (Clock::MonotonicMs), for the countdown to the next try.
QString MainStatusText(const MainStatus &status, qint64 nowMs);
