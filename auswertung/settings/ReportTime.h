#pragma once
// A moment of the day on chosen weekdays, as [Meldungen] names when the scheduled mails
// go out ("Mo-Fr 06:30"; a time alone means every day; "Mo 07:00").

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
