#pragma once
// The employees of the departments as the server last listed them. The grid pages and
// switches departments from here while the server is away, and a tap takes the person's
// name and login from here at once, without waiting for the server.

#include "employees/EmployeeRow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class TRoster {
public:
    // A successful load of a department. Returns the employees that were listed there
    // before and are no longer.
    QList<int> SetDepartment(const QString &department, const QList<EmployeeRow> &rows);
    bool HasDepartment(const QString &department) const { return m_departments.contains(department); }
    // The last list of the department; empty when it was never loaded.
    QList<EmployeeRow> Department(const QString &department) const { return m_departments.value(department); }
    // The employee as the newest list that names them shows them.
    std::optional<EmployeeRow> Employee(int id) const;
    // The employees of the lists known here whose badge number is exactly this one
    // (only those the grid shows).
    QList<int> EmployeesWithBadge(const QString &number) const;
    // A fresher row of one employee (the measurement's own load).
    void Update(const EmployeeRow &row);

private:
    QHash<QString, QList<EmployeeRow>> m_departments;
    QHash<QString, quint64> m_loadedAt;  // department -> load counter, newest wins
    quint64 m_loads = 0;
};
