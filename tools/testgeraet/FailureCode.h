#pragma once
// The tester's failure code of a failed verdict: one bit per reason. The panel lets a
// person tick the reasons and sends the sum.

#include <QString>
#include <QVector>

struct FailureBit {
    int Weight;
    QString Reason;
};

class FailureCode {
public:
    // The eight bits from 128 down to 1, with the reason the station lists for each.
    static const QVector<FailureBit> &Bits();
    // "Schuh Links: Widerstand zu tief (4)"
    static QString Caption(const FailureBit &bit);

    // Sets or clears one bit; a weight that is not one of the eight is ignored.
    void Set(int weight, bool on);
    bool IsSet(int weight) const { return (m_code & weight) != 0; }
    int Code() const { return m_code; }

private:
    int m_code = 0;
};
