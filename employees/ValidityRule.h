#pragma once
// When a passed ESD test counts: by default for the calendar day it was taken on; a site
// may instead give it a number of hours (Gueltigkeit_Stunden), or the shift in which it
// was made (Gueltigkeit=Schicht with the shift starts, per department where one differs).
// The kiosk's frames, the door, the measurement's store, the web overview's "Heute" and
// morning summary and the JSON API all ask this one rule (ValidityRules, made from the
// settings of either program).
//
// Shifts go by the wall clock: a shift begins when the clock shows its start and ends
// when the clock shows the next one, so on the nights the clocks change a night shift
// from 22:00 to 06:00 lasts seven or nine hours. A shift that crosses midnight belongs to
// the day it started.

#include "config/ValiditySettings.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>

class ValidityRule {
public:
    // The calendar day: any time today is valid; yesterday and any later day are not.
    ValidityRule() = default;
    // Valid while less than hours old (1 to 168); any other number gives the calendar day.
    static ValidityRule Hours(int hours);
    // Valid within the shift it was made in; the starts as times of the day (any order).
    // No starts give the calendar day.
    static ValidityRule Shifts(QList<QTime> starts);

    // 0 for the calendar day and for shifts.
    int ValidHours() const { return m_hours; }
    bool IsCalendarDay() const { return m_hours == 0 && m_starts.isEmpty(); }
    bool IsShift() const { return !m_starts.isEmpty(); }
    // Ascending; empty unless shifts.
    const QList<QTime> &ShiftStarts() const { return m_starts; }

    bool Valid(const QDateTime &lastPass, const QDateTime &now) const;
    // The moment a pass stops counting: the next midnight after it, its time and the
    // hours, or the start of the next shift. Invalid for an invalid pass.
    QDateTime ValidUntil(const QDateTime &lastPass) const;
    // The date of last measurement as text in the station's regional format.
    bool Valid(const QString &lastMeasured, const QDateTime &now) const;

    // The day or shift a moment belongs to: [Begin, End) as the clock shows them. For the
    // calendar day and for hours: the day of the moment.
    struct Period {
        QDate Day;    // the day it began on
        QTime Start;  // 00:00, or the shift's start
        QDateTime Begin;
        QDateTime End;
        bool operator==(const Period &other) const { return Day == other.Day && Start == other.Start; }
    };
    Period PeriodOf(const QDateTime &moment) const;

    bool operator==(const ValidityRule &) const = default;

    // A pass stamped by a station whose clock runs this far ahead still counts.
    static constexpr qint64 ClockAheadSeconds = 5 * 60;

private:
    int m_hours = 0;
    QList<QTime> m_starts;
};

// The rule of the site and of the departments whose shifts start at other times.
class ValidityRules {
public:
    // The calendar day everywhere.
    ValidityRules() = default;
    explicit ValidityRules(const ValidityRule &site) : m_site(site) {}
    // As the settings say; their problems are the reader's business.
    static ValidityRules From(const ValiditySettings &settings);

    const ValidityRule &Site() const { return m_site; }
    // The department's rule (its name matched without regard to case); the site's for any other.
    const ValidityRule &For(const QString &department) const;
    bool HasShifts() const { return m_site.IsShift(); }
    // Departments with other starts, as written.
    QStringList Departments() const;

    bool operator==(const ValidityRules &) const = default;

private:
    ValidityRule m_site;
    QHash<QString, ValidityRule> m_departments;  // by lower-case name
    QHash<QString, QString> m_names;             // lower-case -> as written
};

// The calendar-day rule on the date as text.
bool TestedToday(const QString &lastMeasured, const QDateTime &now);
