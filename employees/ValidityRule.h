#pragma once
// When a passed ESD test counts: by default for the calendar day it was taken on; a
// station may instead give it a number of hours (Gueltigkeit_Stunden). The kiosk's grid,
// the measurement's store and the coordinator's web overview all ask this rule.

#include <QDateTime>
#include <QString>

class ValidityRule {
public:
    // The calendar day: any time today is valid; yesterday and any later day are not.
    ValidityRule() = default;
    // Valid while less than hours old (1 to 168); any other number gives the calendar day.
    static ValidityRule Hours(int hours);

    // 0 for the calendar day.
    int ValidHours() const { return m_hours; }
    bool IsCalendarDay() const { return m_hours == 0; }

    bool Valid(const QDateTime &lastPass, const QDateTime &now) const;
    // The moment a pass stops counting: the next midnight after it, or its time and the
    // hours. Invalid for an invalid pass.
    QDateTime ValidUntil(const QDateTime &lastPass) const;
    // The date of last measurement as text in the station's regional format.
    bool Valid(const QString &lastMeasured, const QDateTime &now) const;

    // A pass stamped by a station whose clock runs this far ahead still counts.
    static constexpr qint64 ClockAheadSeconds = 5 * 60;

private:
    int m_hours = 0;
};

// The calendar-day rule on the date as text.
bool TestedToday(const QString &lastMeasured, const QDateTime &now);
