#pragma once
// When the scheduled mails go out: the morning summary on chosen weekdays at a time
// ("Mo-Fr 06:30"; a time alone means every day) and the weekly report on one weekday at a
// time ("Mo 07:00"). Each is due once its moment of the day (of the week) has come and it
// has not been sent for that day (week) yet, so a service that was down at the moment
// sends it when it starts again, the same day (week), and never a second time.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

struct ReportTime {
    QList<int> days;  // ISO weekdays 1 (Monday) .. 7
    QTime time;       // invalid: not sent at all

    bool Enabled() const { return time.isValid() && !days.isEmpty(); }

    // "06:30", "Mo-Fr 06:30", "Mo,Mi,Fr 7:15", "Montag 07:00" (German day names or their
    // first two letters). With oneDay exactly one day is required. Throws
    // std::invalid_argument with the German reason.
    static ReportTime Parse(const QString &text, bool oneDay);
};

namespace ReportSchedule {

// The morning summary for now's day: a chosen day, its time reached, not yet sent that day.
bool MorningDue(const ReportTime &time, const QDateTime &now, const QDate &lastSentDay);
// The weekly report for now's week (Monday to Sunday): the chosen moment of the week has
// passed and nothing was sent for the week yet. lastSentWeek is the Monday of the last week sent.
bool WeeklyDue(const ReportTime &time, const QDateTime &now, const QDate &lastSentWeek);

}  // namespace ReportSchedule
