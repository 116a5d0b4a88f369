#pragma once
// The start page's picture of the day (of the shift, where a site counts passes per
// shift): every listed employee per department with the state of the day, counts and
// share per department. "Passed" is the kiosk's own green frame rule (ValidityRules: by
// default the last passed test is dated today; with a validity window it is less than so
// many hours old; with shifts it was made in the department's shift of now); "failed
// only" means failed verdicts in the day (shift) and no valid pass; "absent": neither, and
// an absence covers the day (the day the shift began on; who came and was tested anyway
// counts as that); everyone else is "not tested". The absent are shown but are not part
// of a department's total and share.

#include "auswertung/queries/AuswertungQueries.h"
#include "employees/ValidityRule.h"

#include <QDateTime>
#include <QList>
#include <QString>

enum class TodayState { Passed, FailedOnly, NotTested, Absent };

struct TodayEntry {
    TodayEmployee employee;
    TodayState state = TodayState::NotTested;
};

struct DepartmentToday {
    QString name;
    ValidityRule::Period period;  // the day, or the department's shift of now
    QList<TodayEntry> entries;    // newest verdict first, then the untested by name, then the absent by name
    int passed = 0;
    int failedOnly = 0;
    int notTested = 0;
    int absent = 0;
    // Everyone who is here today.
    int total() const { return passed + failedOnly + notTested; }
    // Share of the department that passed today, 0..1 (0 when nobody is here).
    double share() const { return total() == 0 ? 0.0 : double(passed) / double(total()); }
};

struct TodayOverview {
    QList<DepartmentToday> departments;  // by name
    int passed = 0;
    int failedOnly = 0;
    int notTested = 0;
    int absent = 0;
    int total() const { return passed + failedOnly + notTested; }

    bool shifts = false;  // counted per shift

    static TodayOverview Build(const QList<TodayEmployee> &employees, const QDateTime &now,
                               const ValidityRules &validity = ValidityRules());
    // The listed employees with their verdicts of their department's day or shift of now:
    // one statement per distinct period (one without shifts).
    static QList<TodayEmployee> Load(AuswertungQueries &queries, const ValidityRules &validity, const QDateTime &now, AbsenceKind kind);
    // Tells one moment's periods from another's (the page's short-lived cache).
    static QString PeriodKey(const ValidityRules &validity, const QDateTime &now);
};

QString TodayStateText(TodayState state);
// "abwesend (Urlaub bis 18.12.2026)"; without the kind (hidden from the viewer)
// "abwesend (bis 18.12.2026)"; empty when present.
QString AbsenceText(const QString &kind, const QDate &bis);
QString AbsenceText(const TodayEmployee &employee);
