#pragma once
// A measurement history for the demo data: verdicts of the last days for every employee
// who takes the test, some failures with their tester codes, readings that drift, and
// rows that agree with each employee's date of the last passed test (passed today,
// yesterday, or never).

#include <QDate>
#include <QSqlDatabase>

struct DemoMeasurementsSummary {
    int rows = 0;
    int failed = 0;
};

// Needs the employees of FillDemoData. Throws std::runtime_error.
DemoMeasurementsSummary FillDemoMeasurements(QSqlDatabase db, const QDate &today, int days);
