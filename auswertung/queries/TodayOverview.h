#pragma once
// The start page's picture of the day: every listed employee per department with the
// state of the day, counts and share per department. "Passed" is the kiosk's own green
// frame rule (by default: the last passed test is dated today; with a validity window:
// it is less than so many hours old); "failed only" means failed verdicts today and no
// valid pass; "absent": neither, and an absence covers the day (who came and was tested
// anyway counts as that); everyone else is "not tested". The absent are shown but are
// not part of a department's total and share.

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
    QList<TodayEntry> entries;  // newest verdict first, then the untested by name, then the absent by name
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

    static TodayOverview Build(const QList<TodayEmployee> &employees, const QDateTime &now, const ValidityRule &validity = ValidityRule());
};

QString TodayStateText(TodayState state);
// "abwesend (Urlaub bis 18.12.2026)"; without the kind (hidden from the viewer)
// "abwesend (bis 18.12.2026)"; empty when present.
QString AbsenceText(const QString &kind, const QDate &bis);
QString AbsenceText(const TodayEmployee &employee);
