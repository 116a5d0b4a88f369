/*
 * Assembles the start page's view of the day. Load fetches employees through AuswertungQueries
 * once per distinct period of the site and its departments. Build gives each employee a TodayState
 * and groups them by department with counts, and PeriodKey identifies the current set of periods.
 * All three ask ValidityRules for each department's period at the given now, so Load and Build
 * must get the same rules and moment to agree.
 */
#include "auswertung/queries/TodayOverview.h"

#include "platform/Convert.h"

#include <QMap>

#include <algorithm>

// NotTested leaves the switch and shares the fallback return with any value the switch does not
// name.
QString TodayStateText(TodayState state)
{
    switch (state) {
        case TodayState::Passed:
            return QStringLiteral("bestanden");
        case TodayState::FailedOnly:
            return QStringLiteral("nur nicht bestanden");
        case TodayState::Absent:
            return QStringLiteral("abwesend");
        case TodayState::NotTested:
            break;
    }
    return QStringLiteral("nicht getestet");
}

QString AbsenceText(const QString &kind, const QDate &bis)
{
    // An invalid end date means no absence and yields an empty text.
    if (!bis.isValid())
        return {};
    if (kind.isEmpty())
        return QStringLiteral("abwesend (bis %1)").arg(DateToStr(bis));
    return QStringLiteral("abwesend (%1 bis %2)").arg(kind, DateToStr(bis));
}

QString AbsenceText(const TodayEmployee &employee)
{
    return AbsenceText(employee.abwesend, employee.abwesendBis);
}

QList<TodayEmployee> TodayOverview::Load(AuswertungQueries &queries, const ValidityRules &validity, const QDateTime &now, AbsenceKind kind)
{
    // The site's period comes first, then each department's period if it is not listed yet, so the
    // list holds distinct periods.
    QList<ValidityRule::Period> periods{validity.Site().PeriodOf(now)};
    for (const QString &department : validity.Departments()) {
        const ValidityRule::Period period = validity.For(department).PeriodOf(now);
        if (!periods.contains(period))
            periods << period;
    }
    // With a single period, one statement covers everybody and nothing is filtered.
    if (periods.size() == 1)
        return queries.Period(periods.first().Begin, periods.first().End, periods.first().Day, kind);
    QList<TodayEmployee> employees;
    for (const ValidityRule::Period &period : periods) {
        for (const TodayEmployee &e : queries.Period(period.Begin, period.End, period.Day, kind)) {
            // A statement may return employees of any department. Keeping only those whose
            // department's period is this one stops an employee from being listed once per period.
            if (validity.For(e.abteilung).PeriodOf(now) == period)
                employees << e;
        }
    }
    return employees;
}

QString TodayOverview::PeriodKey(const ValidityRules &validity, const QDateTime &now)
{
    // Only the begin of each period enters the key, joined by "|", so the key changes whenever any
    // department's period starts anew.
    QString key = validity.Site().PeriodOf(now).Begin.toString(Qt::ISODate);
    for (const QString &department : validity.Departments())
        key += QLatin1Char('|') + validity.For(department).PeriodOf(now).Begin.toString(Qt::ISODate);
    return key;
}

TodayOverview TodayOverview::Build(const QList<TodayEmployee> &employees, const QDateTime &now, const ValidityRules &validity)
{
    QMap<QString, DepartmentToday> byName;
    for (const TodayEmployee &e : employees) {
        TodayEntry entry{e, TodayState::NotTested};
        // The order of the tests sets precedence: a valid pass beats failures, and a pass or a
        // failure beats an absence, so someone tested while absent is not counted absent.
        if (validity.For(e.abteilung).Valid(e.lastMeasured, now))
            entry.state = TodayState::Passed;
        else if (e.failed > 0)
            entry.state = TodayState::FailedOnly;
        else if (e.Absent())
            entry.state = TodayState::Absent;
        // QMap keeps the departments sorted by name, which is the order in which they are appended
        // to the overview.
        DepartmentToday &department = byName[e.abteilung];
        department.name = e.abteilung;
        department.period = validity.For(e.abteilung).PeriodOf(now);
        department.entries << entry;
    }
    TodayOverview overview;
    overview.shifts = validity.HasShifts();
    for (DepartmentToday &department : byName) {
        // Absent entries go last. Among the rest, valid lastVerdict times come first, newest
        // first, then names in locale order. The id breaks any remaining tie, so the order is
        // total.
        std::sort(department.entries.begin(), department.entries.end(), [](const TodayEntry &a, const TodayEntry &b) {
            const bool absentA = a.state == TodayState::Absent, absentB = b.state == TodayState::Absent;
            if (absentA != absentB)
                return absentB;
            const QDateTime &ta = a.employee.lastVerdict, &tb = b.employee.lastVerdict;
            if (ta.isValid() != tb.isValid())
                return ta.isValid();
            if (ta.isValid() && ta != tb)
                return ta > tb;
            const int bySurname = QString::localeAwareCompare(a.employee.nachname, b.employee.nachname);
            if (bySurname != 0)
                return bySurname < 0;
            return a.employee.id < b.employee.id;
        });
        for (const TodayEntry &entry : department.entries) {
            switch (entry.state) {
                case TodayState::Passed:
                    ++department.passed;
                    break;
                case TodayState::FailedOnly:
                    ++department.failedOnly;
                    break;
                case TodayState::NotTested:
                    ++department.notTested;
                    break;
                case TodayState::Absent:
                    ++department.absent;
                    break;
            }
        }
        // The overview totals are the sums of the departments' counts, with the absent kept apart
        // as in total().
        overview.passed += department.passed;
        overview.failedOnly += department.failedOnly;
        overview.notTested += department.notTested;
        overview.absent += department.absent;
        overview.departments << department;
    }
    return overview;
}
