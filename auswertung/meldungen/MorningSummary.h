#pragma once
// The morning summary: who of the listed employees has not passed yet today (where shifts
// are set: in the shift that began at shiftBegin), per department, people reported absent
// left out. A department whose responsible person has
// an e-mail address in the master data is told to that person (one mail for all of that
// person's departments); every other department goes into one mail to the coordinator.

#include "auswertung/queries/AuswertungQueries.h"
#include "employees/ValidityRule.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct SummaryMail {
    QStringList to;
    QString subject;
    QString body;
    int open = 0;  // people listed as not passed
};

namespace MorningSummary {

// Absent is who the start page shows as absent (TodayOverview): an absence covers the day
// and there is no verdict of the day.
QList<SummaryMail> Build(const QList<TodayEmployee> &employees, const QMap<QString, DepartmentContact> &contacts,
                         const QStringList &coordinator, const QDateTime &now, const ValidityRules &validity,
                         const QDateTime &shiftBegin = QDateTime());

}  // namespace MorningSummary
