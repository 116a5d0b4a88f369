#pragma once
// When the scheduled mails go out: the morning summary on chosen weekdays at a time
// ("Mo-Fr 06:30"; a time alone means every day) and the weekly report on one weekday at a
// time ("Mo 07:00"). Each is due once its moment of the day (of the week) has come and it
// has not been sent for that day (week) yet, so a service that was down at the moment
// sends it when it starts again, the same day (week), and never a second time.

#include "auswertung/settings/ReportTime.h"
#include "employees/ValidityRule.h"

#include <QDate>
#include <QDateTime>

namespace ReportSchedule {

// The morning summary for now's day: a chosen day, its time reached, not yet sent that day.
bool MorningDue(const ReportTime &time, const QDateTime &now, const QDate &lastSentDay);
// The weekly report for now's week (Monday to Sunday): the chosen moment of the week has
// passed and nothing was sent for the week yet. lastSentWeek is the Monday of the last week sent.
bool WeeklyDue(const ReportTime &time, const QDateTime &now, const QDate &lastSentWeek);

// Where shifts are set, the summary goes once per shift start, delayMinutes after it, on
// time's weekdays (the day the shift began on): the start of the earliest shift of now
// (of the site or of a department with other starts) whose moment has come and that is
// later than lastSent; invalid when none. A shift before the ones of now is never sent late.
QDateTime ShiftDue(const ValidityRules &validity, const ReportTime &time, int delayMinutes, const QDateTime &now,
                   const QDateTime &lastSent);

}  // namespace ReportSchedule
