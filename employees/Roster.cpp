/*
 * Keeps each department's last list under a rising load counter. SetDepartment replaces a list
 * whole and reports who left it; lookups scan every list, where one employee may appear in
 * several.
 */
#include "employees/Roster.h"

#include <QSet>

QList<int> TRoster::SetDepartment(const QString &department, const QList<EmployeeRow> &rows)
{
    QSet<int> now;
    for (const EmployeeRow &row : rows)
        now.insert(row.Id);
    QList<int> gone;
    // Only this department's previous list is compared, so an id that moved to another department
    // also counts as gone here.
    for (const EmployeeRow &row : m_departments.value(department)) {
        if (!now.contains(row.Id))
            gone << row.Id;
    }
    m_departments.insert(department, rows);
    m_loadedAt.insert(department, ++m_loads);
    return gone;
}

std::optional<EmployeeRow> TRoster::Employee(int id) const
{
    std::optional<EmployeeRow> found;
    quint64 newest = 0;
    for (auto it = m_departments.cbegin(); it != m_departments.cend(); ++it) {
        const quint64 loadedAt = m_loadedAt.value(it.key());
        // Example: id 7 listed in A (load 2) and B (load 5). If A is met first, newest is 2 and
        // B's 5 is not skipped, so B's row replaces it; if B comes first, A's 2 < 5 is skipped.
        if (found && loadedAt < newest)
            continue;
        for (const EmployeeRow &row : it.value()) {
            if (row.Id == id) {
                found = row;
                newest = loadedAt;
                break;
            }
        }
    }
    return found;
}

QList<int> TRoster::EmployeesWithBadge(const QString &number) const
{
    QList<int> ids;
    if (number.isEmpty())
        return ids;
    for (const QList<EmployeeRow> &rows : m_departments) {
        for (const EmployeeRow &row : rows) {
            // The same id listed in several departments is returned once.
            if (row.Personalnummer == number && row.FoundOnce() && !ids.contains(row.Id))
                ids << row.Id;
        }
    }
    return ids;
}

void TRoster::Update(const EmployeeRow &row)
{
    for (auto it = m_departments.begin(); it != m_departments.end(); ++it) {
        for (EmployeeRow &listed : it.value()) {
            // Every department's copy is replaced, so no list keeps an older row of this employee;
            // the load counters stay as they were.
            if (listed.Id == row.Id)
                listed = row;
        }
    }
}
