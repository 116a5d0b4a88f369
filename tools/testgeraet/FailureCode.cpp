/*
 * Keeps the failure code as a sum of bit weights. Set accepts only the weights listed by Bits, and
 * the panel lays out its checkboxes in that list's order.
 */
#include "tools/testgeraet/FailureCode.h"

#include <algorithm>

const QVector<FailureBit> &FailureCode::Bits()
{
    // Built once, on the first call; the returned reference stays valid for the rest of the
    // program.
    static const QVector<FailureBit> bits{
        {128, QStringLiteral("TBD (?\?)")},  // "?\?" keeps the compiler from seeing a trigraph
        {64, QStringLiteral("Messspannung fehlerhaft")},
        {32, QStringLiteral("Schuh Rechts: Widerstand zu hoch")},
        {16, QStringLiteral("Schuh Rechts: Widerstand zu tief")},
        {8, QStringLiteral("Schuh Links: Widerstand zu hoch")},
        {4, QStringLiteral("Schuh Links: Widerstand zu tief")},
        {2, QStringLiteral("Handgelenkband: Widerstand zu hoch")},
        {1, QStringLiteral("Handgelenkband: Widerstand zu tief")},
    };
    return bits;
}

QString FailureCode::Caption(const FailureBit &bit)
{
    return QStringLiteral("%1 (%2)").arg(bit.Reason).arg(bit.Weight);
}

void FailureCode::Set(int weight, bool on)
{
    const QVector<FailureBit> &bits = Bits();
    if (std::none_of(bits.cbegin(), bits.cend(), [weight](const FailureBit &bit) { return bit.Weight == weight; }))
        return;
    // Starting from 0: Set(4,true) gives 4, Set(64,true) gives 68, and Set(4,false) gives 64.
    // Set(3,true) changes nothing, because 3 is not a listed weight.
    m_code = on ? (m_code | weight) : (m_code & ~weight);
}
