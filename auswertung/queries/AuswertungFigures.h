#pragma once
// The figures of the Auswertung page for a period: failed verdicts per reason and per
// department per week, and the listed employees without a pass in the last days. The page
// shows them; the weekly report mails the same figures as a CSV file (AuswertungExport).

#include "auswertung/queries/AuswertungQueries.h"
#include "auswertung/queries/WeekStats.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

struct AuswertungFigures {
    QDate von;
    QDate bis;
    QString abteilung;  // empty: every department
    int days = 7;       // "without a pass in the last days"
    FailureWeeks weeks;
    QList<EmployeeInfo> without;                    // absent today: not here, but in `absent`
    QList<EmployeeInfo> absent;                     // without a pass and absent today (never counted as untested)
    QDate today;                                    // the day whose absences count
    AbsenceKind absenceKind = AbsenceKind::Hidden;  // whether `absent` carries the kinds

    int Verdicts() const;
    int Failed() const;

    static AuswertungFigures Load(AuswertungQueries &queries, const QDate &von, const QDate &bis, const QString &abteilung, int days,
                                  const QDate &today, AbsenceKind kind);
};
