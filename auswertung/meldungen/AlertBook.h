#pragma once
// Which alert mails a look at the stations calls for: one when a problem has gone on long
// enough (StationStatus), one "wieder in Ordnung" when it has gone, and nothing in between,
// however often the stations are looked at. While a station is silent, what it said last
// stands as it was: nothing of it opens or clears.
//
// Verdicts that waited while the database was away are often written within seconds of
// its return, before anybody could look at the row: the history tells how long they
// waited, and a wait past the threshold that nobody saw open still gets its alert and its
// "wieder in Ordnung" — one that was seen open and alerted then gets no second one.
//
// What the book knows goes into the service's state file (AlertState) after every look, so
// that a restart neither mails an open incident again nor forgets the "wieder in Ordnung" of
// one that cleared while the service was down.

#include "auswertung/queries/StationQueries.h"
#include "auswertung/queries/StationStatus.h"
#include "auswertung/queries/TesterChecks.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

struct AlertMail {
    QString station;
    QString kind;  // StationStatus::KindKey
    bool cleared = false;
    QString subject;
    QString body;
};

class AlertBook {
public:
    // stations: as they stand now; newLines: history lines written since the last look,
    // in the order they were written.
    QList<AlertMail> Look(const QList<StationInfo> &stations, const QList<StationEvent> &newLines, const StationThresholds &thresholds);

    // The testers' checks as they stand now: one mail when a tester's check becomes overdue
    // (kind "Pruefung"), one "wieder in Ordnung" once a check has passed again.
    QList<AlertMail> LookAtTesterChecks(const QList<TesterCheckInfo> &testers);

    int OpenCount() const { return int(m_open.size() + m_overdue.size()); }

    // What the book knows, for the state file; Recall takes it back after a restart. A
    // memory that is not one leaves the book empty and says why (German).
    QJsonObject Memory() const;
    QString Recall(const QJsonObject &memory);

private:
    struct Open {
        QString text;
    };
    void open(QList<AlertMail> &mails, const StationInfo &station, const StationProblem &problem);
    void clear(QList<AlertMail> &mails, const QString &station, const QString &kind, const QString &text);

    QMap<QPair<QString, QString>, Open> m_open;  // (station, kind)
    QMap<QString, StationEvent> m_waitingSince;  // station -> its last "Warten" line that began a wait
    QMap<QString, QString> m_overdue;            // tester -> what its overdue mail said
    QSet<QString> m_waitSeenOpen;                // stations whose current wait alerted from the row
};
