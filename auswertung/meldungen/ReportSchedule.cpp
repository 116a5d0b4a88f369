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

}  // namespace ReportSchedule
