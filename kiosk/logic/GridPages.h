#pragma once
// The photo grid has 24 slots; a department with more employees is shown in pages of 24.

#include <QStringList>

class TGridPages {
public:
    static constexpr int SlotCount = 24;

    // Keeps the page when it still exists, else the last one.
    void SetEmployees(const QStringList &ids);
    void Reset() { m_page = 0; }

    int PageCount() const;
    int Page() const { return m_page; }
    bool Next();
    bool Previous();
    // The ids on the current page, at most 24.
    QStringList Visible() const { return m_ids.mid(m_page * SlotCount, SlotCount); }

private:
    QStringList m_ids;
    int m_page = 0;
};
