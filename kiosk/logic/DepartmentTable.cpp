/*
 * Keeps the department names and an offset that Load resets to 0 and that paging moves within 0 ..
 * Count() - 6.
 */
#include "kiosk/logic/DepartmentTable.h"

void TDepartmentTable::Load(const QStringList &names)
{
    m_names = names;
    m_offset = 0;
}

QString TDepartmentTable::Entry(int n) const
{
    return n >= 1 && n <= m_names.size() ? m_names.at(n - 1) : QString();
}

void TDepartmentTable::PageForward()
{
    // With six or fewer departments, the offset stays at 0.
    if (m_offset < Count() - ButtonCount)
        ++m_offset;
}

void TDepartmentTable::PageBack()
{
    if (m_offset > 0)
        --m_offset;
}
