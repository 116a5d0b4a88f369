/*
 * Keeps three in-memory tables of failure times: per lower-case name and address, per address, and
 * per name with the latest failure of each address. Failed prunes the tables when one grows past
 * the limit, records the failure in all three and may return a log line. WaitMs returns the
 * longest of the pair wait, the address wait and the per-name delay. Succeeded clears only the
 * pair.
 */
#include "auswertung/LoginThrottle.h"

#include <QStringList>

#include <algorithm>

namespace {

// Guessed names and addresses must not grow the tables without end.
constexpr int kPruneAbove = 10000;
// The log line names at most so many addresses.
constexpr int kLoggedAddresses = 20;

QString nameKey(const QString &name)
{
    // Names are cut to 64 characters and lower-cased, so "Anna" and "ANNA" count as one name and a
    // very long name cannot make a huge key.
    return name.left(64).toLower();
}

QString pairKey(const QString &name, const QString &address)
{
    return nameKey(name) + QLatin1Char('\n') + address;
}

}  // namespace

void LoginThrottle::Failures::forget(qint64 nowMs, qint64 windowMs)
{
    at.removeIf([&](qint64 t) { return nowMs - t > windowMs; });
}

qint64 LoginThrottle::growingWait(const QHash<QString, Failures> &table, const QString &key, int limit, qint64 firstWaitMs,
                                  qint64 nowMs) const
{
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return 0;
    // Only failures inside the window count, even if forget has not run on this entry since.
    const qsizetype count = std::count_if(it->at.cbegin(), it->at.cend(), [&](qint64 t) { return nowMs - t <= m_limits.windowMs; });
    if (count < limit)
        return 0;
    // Example with the defaults: 7 pair failures and a limit of 5 give 2 doublings, so 30 s << 2 =
    // 120 s after the latest failure. The cap of 20 bounds the shift, and maxWaitMs bounds the
    // result.
    const int doublings = int(std::min<qsizetype>(count - limit, 20));
    const qint64 wait = std::min(m_limits.maxWaitMs, firstWaitMs << doublings);
    return std::max<qint64>(0, it->at.last() + wait - nowMs);
}

int LoginThrottle::recentAddresses(const NameFailures &entry, qint64 nowMs) const
{
    int n = 0;
    for (const qint64 latest : entry.addresses)
        if (nowMs - latest <= m_limits.windowMs)
            ++n;
    return n;
}

bool LoginThrottle::addressFailed(const QString &address, qint64 nowMs) const
{
    const auto it = m_addresses.constFind(address);
    return it != m_addresses.constEnd() && !it->at.isEmpty() && nowMs - it->at.last() <= m_limits.windowMs;
}

qint64 LoginThrottle::nameDelay(const QString &name, const QString &address, qint64 nowMs) const
{
    const auto it = m_names.constFind(nameKey(name));
    // The per-name delay applies only to an address that has itself failed in the window, so an
    // address without failures is never slowed by it.
    if (it == m_names.constEnd() || !addressFailed(address, nowMs))
        return 0;
    const int addresses = recentAddresses(*it, nowMs);
    if (addresses < m_limits.addressesPerName)
        return 0;
    // With the defaults, 5 recent addresses give 1000 * (5 - 3 + 1) = 3 s after the name's latest
    // failure, and never more than 10 s.
    const qint64 delay = std::min(m_limits.maxNameDelayMs, m_limits.nameDelayStepMs * (addresses - m_limits.addressesPerName + 1));
    return std::max<qint64>(0, it->latest + delay - nowMs);
}

qint64 LoginThrottle::WaitMs(const QString &name, const QString &address, qint64 nowMs) const
{
    return std::max({growingWait(m_pairs, pairKey(name, address), m_limits.failuresPerPair, m_limits.pairWaitMs, nowMs),
                     growingWait(m_addresses, address, m_limits.failuresPerAddress, m_limits.addressWaitMs, nowMs),
                     nameDelay(name, address, nowMs)});
}

QString LoginThrottle::Failed(const QString &name, const QString &address, qint64 nowMs)
{
    if (m_pairs.size() > kPruneAbove || m_addresses.size() > kPruneAbove || m_names.size() > kPruneAbove)
        prune(nowMs);
    for (Failures *failures : {&m_pairs[pairKey(name, address)], &m_addresses[address]}) {
        failures->forget(nowMs, m_limits.windowMs);
        failures->at.append(nowMs);
    }

    NameFailures &entry = m_names[nameKey(name)];
    const auto known = entry.addresses.constFind(address);
    // Decided before removeIf below, which may erase the entry that known points to.
    const bool newAddress = known == entry.addresses.constEnd() || nowMs - *known > m_limits.windowMs;
    entry.addresses.removeIf([&](const QHash<QString, qint64>::iterator &it) { return nowMs - *it > m_limits.windowMs; });
    // At most kPruneAbove addresses are kept per name; a further address still updates latest but
    // is not listed.
    if (entry.addresses.size() < kPruneAbove)
        entry.addresses.insert(address, nowMs);
    entry.latest = nowMs;

    const int addresses = int(entry.addresses.size());
    // The log line comes only for an address new in the window, once the name has reached
    // addressesPerName, so repeated failures from one address log once.
    if (!newAddress || addresses < m_limits.addressesPerName)
        return {};
    QStringList names = entry.addresses.keys();
    names.sort();
    if (names.size() > kLoggedAddresses) {
        names = names.mid(0, kLoggedAddresses);
        names << QStringLiteral("…");
    }
    // Same formula as nameDelay, rounded up to whole seconds for the message.
    const qint64 delay = std::min(m_limits.maxNameDelayMs, m_limits.nameDelayStepMs * (addresses - m_limits.addressesPerName + 1));
    return QStringLiteral(
               "Anmeldung: Fehlversuche für „%1“ von %2 Adressen in %3 Minuten (%4) – verteiltes Raten? Adressen mit "
               "Fehlversuchen warten für diesen Namen %5 s zwischen zwei Versuchen; andere Adressen nicht.")
        .arg(name.left(64), QString::number(addresses), QString::number(m_limits.windowMs / 60000), names.join(QStringLiteral(", ")),
             QString::number((delay + 999) / 1000));
}

void LoginThrottle::Succeeded(const QString &name, const QString &address)
{
    m_pairs.remove(pairKey(name, address));
}

void LoginThrottle::prune(qint64 nowMs)
{
    const auto stale = [&](const QHash<QString, Failures>::iterator &it) {
        // Pair and address entries stay as long as their longest wait could still run; names stay
        // only for the window.
        return it->at.isEmpty() || nowMs - it->at.last() > std::max(m_limits.windowMs, m_limits.maxWaitMs);
    };
    m_pairs.removeIf(stale);
    m_addresses.removeIf(stale);
    m_names.removeIf([&](const QHash<QString, NameFailures>::iterator &it) { return nowMs - it->latest > m_limits.windowMs; });
}
