#pragma once
// The morning summary: who of the listed employees has not passed yet today (where shifts
// are set: in the shift that began at shiftBegin), per department, and apart from them who
// is reported absent (never counted as not passed). A
// department whose responsible person has an e-mail address in the master data is told to
// that person (one mail for all of that person's departments); every other department goes
// into one mail to the coordinator. The kind of an absence ("krank" is health data) is
// named only in a mail whose every recipient may read it.

#include "auswertung/queries/AuswertungQueries.h"
#include "employees/ValidityRule.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

struct SummaryMail {
    QStringList to;
    QString subject;
    QString body;
    int open = 0;  // people listed as not passed
};

namespace MorningSummary {

// Absent is who the start page shows as absent (TodayOverview): an absence covers the day
// and there is no verdict of the day.
// mayReadKinds: whether all of a mail's recipients may read the kinds of absences (the
// employees carry the kinds only when someone may).
QList<SummaryMail> Build(const QList<TodayEmployee> &employees, const QMap<QString, DepartmentContact> &contacts,
                         const QStringList &coordinator, const QDateTime &now, const ValidityRules &validity,
                         const std::function<bool(const QStringList &to)> &mayReadKinds, const QDateTime &shiftBegin = QDateTime());

}  // namespace MorningSummary
