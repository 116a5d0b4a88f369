#pragma once
// The departments offered on the bar and the paging offset over them. Six buttons show
// the entries offset+1 .. offset+6; paging moves one department per press and stops at
// both ends. Every active department is kept, however many there are.

#include <QString>
#include <QStringList>

class TDepartmentTable {
public:
    static constexpr int ButtonCount = 6;

    void Load(const QStringList &names);
    int Count() const { return int(m_names.size()); }
    int Offset() const { return m_offset; }

    // Name of table entry n (1-based); empty beyond the end.
    QString Entry(int n) const;
    // What button n (1..6) shows at the current offset.
    QString ButtonCaption(int button) const { return Entry(m_offset + button); }

    void PageForward();
    void PageBack();

private:
    QStringList m_names;
    int m_offset = 0;
};
