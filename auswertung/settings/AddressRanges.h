#pragma once
// Address ranges a request may come from, as an administrator writes them:
// "10.20.0.0/16, 192.168.5.7, fd00::/8" (blank, comma or semicolon between them; an address
// without a prefix length is that one address). IPv4 addresses seen as IPv6 (::ffff:a.b.c.d)
// count as IPv4. Behind a reverse proxy every request comes from the proxy's address.

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class AddressRanges {
public:
    // Nothing for a text that cannot be read, with the German reason in problem.
    static std::optional<AddressRanges> Parse(const QString &text, QString *problem = nullptr);

    bool Empty() const { return m_ranges.isEmpty(); }
    // Whether the address (as the HTTP layer writes it) lies in one of the ranges.
    bool Contains(const QString &address) const;
    // The ranges in their normal form ("10.20.0.0/16, 192.168.5.7/32").
    QString Text() const;

private:
    QList<QPair<QHostAddress, int>> m_ranges;
};
