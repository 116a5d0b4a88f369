#include "auswertung/queries/WeekStats.h"

#include "auswertung/queries/FailureReasons.h"

#include <QSet>

QDate WeekStart(const QDate &day)
{
    return day.addDays(1 - day.dayOfWeek());
}

QString WeekLabel(const QDate &weekStart)
{
    int year = 0;
    const int week = weekStart.weekNumber(&year);
    return QStringLiteral("KW %1/%2").arg(week).arg(year);
}

QList<QDate> WeeksBetween(const QDate &von, const QDate &bis)
{
    QList<QDate> weeks;
    for (QDate week = WeekStart(von); week <= bis; week = week.addDays(7))
        weeks << week;
    return weeks;
}

QList<WeekShare> SharePerWeek(const QList<LogRow> &rows, const QDate &von, const QDate &bis)
{
    QList<WeekShare> weeks;
    QMap<QDate, int> index;
    for (const QDate &week : WeeksBetween(von, bis)) {
        index.insert(week, int(weeks.size()));
        weeks << WeekShare{week, 0, 0};
    }
    for (const LogRow &row : rows) {
        const auto it = index.constFind(WeekStart(row.zeit.date()));
        if (it == index.constEnd())
            continue;
        WeekShare &week = weeks[*it];
        ++week.verdicts;
        if (row.passed)
            ++week.passed;
    }
    return weeks;
}

FailureWeeks CountFailuresPerWeek(const QList<VerdictGroup> &groups, const QDate &von, const QDate &bis)
{
    FailureWeeks f;
    f.weeks = WeeksBetween(von, bis);
    f.reasons = FailureReasons::Categories();
    QMap<QDate, int> weekIndex;
    for (int i = 0; i < f.weeks.size(); ++i)
        weekIndex.insert(f.weeks.at(i), i);
    const auto zeros = [&] { return QList<int>(f.weeks.size(), 0); };
    for (int i = 0; i < f.reasons.size(); ++i)
        f.perReason << zeros();
    f.failedPerWeek = zeros();
    f.verdictsPerWeek = zeros();

    QSet<QString> departments;
    for (const VerdictGroup &g : groups)
        departments.insert(g.abteilung);
    f.departments = QStringList(departments.begin(), departments.end());
    std::sort(f.departments.begin(), f.departments.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    for (int i = 0; i < f.departments.size(); ++i) {
        f.failedPerDepartment << zeros();
        f.verdictsPerDepartment << zeros();
    }

    for (const VerdictGroup &g : groups) {
        const auto it = weekIndex.constFind(WeekStart(g.day));
        if (it == weekIndex.constEnd())
            continue;
        const int week = *it;
        const int department = int(f.departments.indexOf(g.abteilung));
        f.verdictsPerWeek[week] += g.count;
        f.verdictsPerDepartment[department][week] += g.count;
        if (g.passed)
            continue;
        f.failedPerWeek[week] += g.count;
        f.failedPerDepartment[department][week] += g.count;
        for (int reason : FailureReasons::CategoriesOf(g.fehlercode))
            f.perReason[reason][week] += g.count;
    }
    return f;
}
