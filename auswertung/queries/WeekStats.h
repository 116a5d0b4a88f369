#pragma once
// Counting by calendar week (Monday to Sunday, ISO week numbers as in Germany).

#include "auswertung/queries/AuswertungQueries.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

QDate WeekStart(const QDate &day);
// "KW 7/2025"
QString WeekLabel(const QDate &weekStart);
// Every week start from the week of von to the week of bis.
QList<QDate> WeeksBetween(const QDate &von, const QDate &bis);

struct WeekShare {
    QDate weekStart;
    int verdicts = 0;
    int passed = 0;
    double share() const { return verdicts == 0 ? 0.0 : double(passed) / double(verdicts); }
};

// One employee's verdicts per week, every week of the period (empty weeks included).
QList<WeekShare> SharePerWeek(const QList<LogRow> &rows, const QDate &von, const QDate &bis);

struct FailureWeeks {
    QList<QDate> weeks;
    QStringList reasons;                    // FailureReasons::Categories()
    QList<QList<int>> perReason;            // [reason][week] failed verdicts naming the reason
    QStringList departments;                // departments with any verdict, by name
    QList<QList<int>> failedPerDepartment;  // [department][week]
    QList<QList<int>> verdictsPerDepartment;
    QList<int> failedPerWeek;
    QList<int> verdictsPerWeek;
};

FailureWeeks CountFailuresPerWeek(const QList<VerdictGroup> &groups, const QDate &von, const QDate &bis);
