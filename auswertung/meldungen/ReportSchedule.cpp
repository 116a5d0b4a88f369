#include "auswertung/meldungen/ReportSchedule.h"

#include "auswertung/queries/WeekStats.h"

namespace ReportSchedule {

bool MorningDue(const ReportTime &time, const QDateTime &now, const QDate &lastSentDay)
{
    const QDate today = now.date();
    return time.Enabled() && time.days.contains(today.dayOfWeek()) && now.time() >= time.time
           && (!lastSentDay.isValid() || lastSentDay < today);
}

bool WeeklyDue(const ReportTime &time, const QDateTime &now, const QDate &lastSentWeek)
{
    if (!time.Enabled())
        return false;
    const QDate week = WeekStart(now.date());
    const QDateTime moment(week.addDays(time.days.front() - 1), time.time);
    return now >= moment && (!lastSentWeek.isValid() || lastSentWeek < week);
}

QDateTime ShiftDue(const ValidityRules &validity, const ReportTime &time, int delayMinutes, const QDateTime &now, const QDateTime &lastSent)
{
    if (!validity.HasShifts() || time.days.isEmpty())
        return {};
    // The shifts whose summary moment has passed: those of a moment the delay ago.
    const QDateTime moment = now.addSecs(-qint64(delayMinutes) * 60);
    // Only shifts that are still running: the summary of a shift that is over would
    // find nobody of it (the overview is always of the shifts of now).
    QList<ValidityRule::Period> periods;
    const auto add = [&](const ValidityRule &rule) {
        const ValidityRule::Period period = rule.PeriodOf(moment);
        if (period == rule.PeriodOf(now))
            periods << period;
    };
    add(validity.Site());
    for (const QString &department : validity.Departments())
        add(validity.For(department));
    QDateTime due;
    for (const ValidityRule::Period &period : periods) {
        if (!time.days.contains(period.Day.dayOfWeek()) || (lastSent.isValid() && period.Begin <= lastSent))
            continue;
        if (!due.isValid() || period.Begin < due)
            due = period.Begin;
    }
    return due;
}

}  // namespace ReportSchedule
