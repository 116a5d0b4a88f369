/*
 * Decides whether a pass still counts under the calendar day, elapsed hours or wall-clock shifts,
 * and picks the rule by department. PeriodOf maps a moment to its day or shift. The hours and
 * shift checks reject a pass stamped more than ClockAheadSeconds ahead of now. ValidityRules falls
 * back to the site rule for any department it does not know.
 */
#include "employees/ValidityRule.h"

#include "platform/Convert.h"

#include <algorithm>

ValidityRule ValidityRule::Hours(int hours)
{
    ValidityRule rule;
    // Hours out of range leave m_hours at 0, which with no starts is the calendar day.
    if (hours >= 1 && hours <= ValiditySettings::LongestHours)
        rule.m_hours = hours;
    return rule;
}

ValidityRule ValidityRule::Shifts(QList<QTime> starts)
{
    ValidityRule rule;
    // Invalid times are dropped, then the list is sorted and its duplicates removed, so PeriodOf's
    // binary search sees strictly ascending starts.
    starts.removeIf([](const QTime &t) { return !t.isValid(); });
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    rule.m_starts = starts;
    return rule;
}

ValidityRule::Period ValidityRule::PeriodOf(const QDateTime &moment) const
{
    Period period;
    if (!moment.isValid())
        return period;
    const auto at = [&moment](const QDate &day, const QTime &time) {
        QDateTime t = moment;
        t.setDate(day);
        t.setTime(time);
        return t;
    };
    if (m_starts.isEmpty()) {
        period.Day = moment.date();
        period.Start = QTime(0, 0);
        period.Begin = at(period.Day, period.Start);
        period.End = at(period.Day.addDays(1), period.Start);
        return period;
    }
    // The last start the clock has passed today; before the first, the last of yesterday.
    const QTime time = moment.time();
    // Example with starts 06:00, 14:00, 22:00: at 03:00 the first later start is 06:00 at the
    // front, giving yesterday 22:00 to today 06:00. At 15:00 it is 22:00, giving 14:00 to 22:00.
    // At 23:00 none is later, giving 22:00 to tomorrow 06:00.
    auto next = std::upper_bound(m_starts.cbegin(), m_starts.cend(), time);
    if (next == m_starts.cbegin()) {
        period.Day = moment.date().addDays(-1);
        period.Start = m_starts.last();
        period.Begin = at(period.Day, period.Start);
        period.End = at(moment.date(), m_starts.first());
        return period;
    }
    period.Day = moment.date();
    period.Start = *(next - 1);
    period.Begin = at(period.Day, period.Start);
    period.End = next == m_starts.cend() ? at(period.Day.addDays(1), m_starts.first()) : at(period.Day, *next);
    return period;
}

bool ValidityRule::Valid(const QDateTime &lastPass, const QDateTime &now) const
{
    if (!lastPass.isValid())
        return false;
    if (IsCalendarDay()) {
        const QString pattern = QStringLiteral("dd.MM.yyyy");
        // Compares the dates as text in one fixed pattern; this branch skips the clock-ahead
        // check, so a pass stamped later the same day still counts.
        return lastPass.toString(pattern) == now.toString(pattern);
    }
    // A pass from further ahead than a station's clock may run counts for nothing.
    if (lastPass > now.addSecs(ClockAheadSeconds))
        return false;
    if (IsShift())
        return PeriodOf(lastPass) == PeriodOf(now);
    // Counted in elapsed time, so a change to or from summer time changes nothing.
    return lastPass > now.addSecs(-qint64(m_hours) * 3600);
}

QDateTime ValidityRule::ValidUntil(const QDateTime &lastPass) const
{
    if (!lastPass.isValid())
        return {};
    if (m_hours > 0)
        return lastPass.addSecs(qint64(m_hours) * 3600);
    // Calendar day and shifts: PeriodOf's End is the next midnight or the next shift's start.
    return PeriodOf(lastPass).End;
}

bool ValidityRule::Valid(const QString &lastMeasured, const QDateTime &now) const
{
    QDateTime measured;
    if (!TryStrToDateTime(lastMeasured, measured))
        return false;
    return Valid(measured, now);
}

bool TestedToday(const QString &lastMeasured, const QDateTime &now)
{
    return ValidityRule().Valid(lastMeasured, now);
}

ValidityRules ValidityRules::From(const ValiditySettings &settings)
{
    if (!settings.Shifts())
        return ValidityRules(ValidityRule::Hours(settings.Stunden));
    ValidityRules rules(ValidityRule::Shifts(settings.Schichtbeginn));
    for (const DepartmentShifts &department : settings.Abteilungen) {
        const QString key = department.Abteilung.toLower();
        // Names are compared in lower case, so two entries differing only in case are one
        // department.
        if (rules.m_departments.contains(key))
            continue;  // the first entry of a name counts, as for any key
        rules.m_departments.insert(key, ValidityRule::Shifts(department.Schichtbeginn));
        rules.m_names.insert(key, department.Abteilung);
    }
    return rules;
}

const ValidityRule &ValidityRules::For(const QString &department) const
{
    if (m_departments.isEmpty())
        return m_site;
    const auto found = m_departments.constFind(department.toLower());
    return found == m_departments.cend() ? m_site : *found;
}

QStringList ValidityRules::Departments() const
{
    QStringList names = m_names.values();
    names.sort(Qt::CaseInsensitive);
    return names;
}
