#pragma once
// Departments full of employees with camera photos, for the grid benchmarks and the start
// measurement of the station. A thousand 12 MP photos would take many minutes to encode,
// so each department uses a handful of distinct photos over and over: the server copies
// the bytes itself, and employees that share a photo share its version too.

#include <QList>
#include <QSize>
#include <QSqlDatabase>
#include <QString>

struct BenchDepartment {
    QString Name;
    QList<int> Ids;         // the employees, in the grid's order (by surname)
    qint64 PhotoBytes = 0;  // the bytes of all their photos together
};

// Adds the department and its employees: surnames "Name0001" onwards, every second one
// tested today, each with one of distinctPhotos photos of the given size.
BenchDepartment SeedBenchDepartment(QSqlDatabase db, const QString &department, int employees, const QSize &photoSize, int distinctPhotos);
