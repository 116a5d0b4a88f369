#pragma once
// What the database server sent and how many SELECTs it ran, from its global status
// counters. The bench's private server has only the bench's connections, so the change
// between two readings is the work in between; the reading's own answer is subtracted.

#include <QSqlDatabase>

struct ServerCounts {
    qint64 BytesSent = 0;
    qint64 Selects = 0;
};

class ServerCounters {
public:
    explicit ServerCounters(QSqlDatabase admin);
    ServerCounts Read() const;
    // The work since before was read, without the cost of the readings themselves.
    ServerCounts Since(const ServerCounts &before) const;

private:
    QSqlDatabase m_admin;
    ServerCounts m_readingCost;
};
