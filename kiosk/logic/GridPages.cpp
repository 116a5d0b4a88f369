/*
 * Tracks the current page of employee ids and keeps it within PageCount as the ids change.
 */
#include "kiosk/logic/GridPages.h"

void TGridPages::SetEmployees(const QStringList &ids)
{
    m_ids = ids;
    if (m_page >= PageCount())
        m_page = PageCount() - 1;
}

int TGridPages::PageCount() const
{
    // Rounds up: 25 ids give 2 pages; no ids still give one page.
    return m_ids.isEmpty() ? 1 : int((m_ids.size() + SlotCount - 1) / SlotCount);
}

bool TGridPages::Next()
{
    if (m_page + 1 >= PageCount())
        return false;
    ++m_page;
    return true;
}

bool TGridPages::Previous()
{
    if (m_page == 0)
        return false;
    --m_page;
    return true;
}
