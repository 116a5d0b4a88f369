#include "auswertung/settings/AddressRanges.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QHostAddress plain(QHostAddress address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    return address;
}

}  // namespace

std::optional<AddressRanges> AddressRanges::Parse(const QString &text, QString *problem)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    AddressRanges ranges;
    for (const QString &part : text.split(separators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> range;
        if (part.contains(QLatin1Char('/'))) {
            range = QHostAddress::parseSubnet(part);
        } else {
            range.first = plain(QHostAddress(part));
            range.second = range.first.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        }
        if (range.first.isNull() || range.second < 0) {
            if (problem)
                *problem = QStringLiteral("„%1“ ist keine Adresse und kein Adressbereich (Beispiele: 10.20.0.0/16, 192.168.5.7, fd00::/8).")
                               .arg(part.left(80));
            return std::nullopt;
        }
        ranges.m_ranges << range;
    }
    return ranges;
}

bool AddressRanges::Contains(const QString &address) const
{
    const QHostAddress seen = plain(QHostAddress(address));
    if (seen.isNull())
        return false;
    for (const auto &range : m_ranges)
        if (seen.isInSubnet(range.first, range.second))
            return true;
    return false;
}

QString AddressRanges::Text() const
{
    QStringList parts;
    for (const auto &range : m_ranges)
        parts << QStringLiteral("%1/%2").arg(range.first.toString()).arg(range.second);
    return parts.join(QStringLiteral(", "));
}
