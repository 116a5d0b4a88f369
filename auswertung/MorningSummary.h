#pragma once
// The morning summary: who of the listed employees has not passed yet today, per
// department, people reported absent left out. A department whose responsible person has
// an e-mail address in the master data is told to that person (one mail for all of that
// person's departments); every other department goes into one mail to the coordinator.

#include "auswertung/AuswertungQueries.h"
#include "employees/ValidityRule.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

struct SummaryMail {
    QStringList to;
    QString subject;
    QString body;
    int open = 0;  // people listed as not passed
};

namespace MorningSummary {

QList<SummaryMail> Build(const QList<TodayEmployee> &employees, const QSet<int> &absent, const QMap<QString, DepartmentContact> &contacts,
                         const QStringList &coordinator, const QDateTime &now, const ValidityRule &validity);

}  // namespace MorningSummary
