#pragma once
// The day's verdicts per department (the person's department; guests and people without
// one under ""), read from the time index, for /metrics.

#include <QDate>
#include <QList>
#include <QString>

class TMyConnection;

struct DepartmentVerdicts {
    QString abteilung;
    int passed = 0;
    int failed = 0;
};

namespace VerdictsToday {

QList<DepartmentVerdicts> ByDepartment(TMyConnection &connection, const QDate &day);

}  // namespace VerdictsToday
