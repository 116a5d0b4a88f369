/*
 * Reads the server's Bytes_sent and Com_select counters through the admin connection. The
 * constructor measures what one reading itself adds, and Since subtracts that cost from the change
 * since an earlier reading.
 */
#include "bench/ServerCounters.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

ServerCounters::ServerCounters(QSqlDatabase admin) : m_admin(admin)
{
    // The first reading is discarded; the gap between the next two is taken as what one reading
    // adds to both counters.
    Read();
    const ServerCounts first = Read();
    const ServerCounts second = Read();
    m_readingCost = {second.BytesSent - first.BytesSent, second.Selects - first.Selects};
}

ServerCounts ServerCounters::Read() const
{
    QSqlQuery query(m_admin);
    if (!query.exec(QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('Bytes_sent', 'Com_select')")))
        throw std::runtime_error(("server status not readable: " + query.lastError().text()).toStdString());
    ServerCounts counts;
    while (query.next()) {
        const QString name = query.value(0).toString();
        // Names are compared without case; a counter missing from the answer stays 0.
        if (name.compare(QLatin1String("Bytes_sent"), Qt::CaseInsensitive) == 0)
            counts.BytesSent = query.value(1).toLongLong();
        else if (name.compare(QLatin1String("Com_select"), Qt::CaseInsensitive) == 0)
            counts.Selects = query.value(1).toLongLong();
    }
    return counts;
}

ServerCounts ServerCounters::Since(const ServerCounts &before) const
{
    const ServerCounts now = Read();
    return {now.BytesSent - before.BytesSent - m_readingCost.BytesSent, now.Selects - before.Selects - m_readingCost.Selects};
}
