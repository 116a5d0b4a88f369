/*
 * Sums a period's weekly counts, and loads the figures: verdicts per day grouped into weeks, and
 * the listed employees without a pass in the window, split by whether they are absent today.
 */
#include "auswertung/queries/AuswertungFigures.h"

int AuswertungFigures::Verdicts() const
{
    int n = 0;
    for (int v : weeks.verdictsPerWeek)
        n += v;
    return n;
}

int AuswertungFigures::Failed() const
{
    int n = 0;
    for (int v : weeks.failedPerWeek)
        n += v;
    return n;
}

AuswertungFigures AuswertungFigures::Load(AuswertungQueries &queries, const QDate &von, const QDate &bis, const QString &abteilung,
                                          int days, const QDate &today, AbsenceKind kind)
{
    AuswertungFigures f;
    f.von = von;
    f.bis = bis;
    f.abteilung = abteilung;
    f.days = days;
    f.today = today;
    f.absenceKind = kind;
    f.weeks = CountFailuresPerWeek(queries.VerdictsByDay(von, bis, abteilung), von, bis);
    // The window includes today: with days = 7 and today = 10 May, since is 4 May 00:00. Each
    // employee goes to exactly one of the two lists.
    for (const EmployeeInfo &e : queries.WithoutPassSince(QDateTime(today.addDays(-(days - 1)), QTime(0, 0)), abteilung, today, kind))
        (e.Absent() ? f.absent : f.without) << e;
    return f;
}
