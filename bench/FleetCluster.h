#pragma once
// The Galera test bed of the fleet benchmarks (scripts/cluster) as the benchmark sees it:
// its connection file, an administrator's connection to each node, what the stations use
// (HAProxy), and the cluster's counters (CPU of the nodes and HAProxy from /proc, bytes
// from the nodes' status).

#include "db/ConnectionSettings.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

struct ClusterCounts {
    double CpuSeconds = 0;  // nodes and HAProxy, user and system
    qint64 BytesSent = 0;
    qint64 BytesReceived = 0;
};

class FleetCluster {
public:
    // Reads CLUSTER/connection.env; throws std::runtime_error when it cannot be read.
    explicit FleetCluster(const QString &envPath);
    QString Value(const QString &key) const { return m_env.value(key); }

    // An administrator's connection to node n, through its socket.
    QSqlDatabase Admin(int node) const;
    ClusterCounts Read() const;
    // The administrator on node 1, for the changes made behind the stations' backs.
    ConnectionSettings AdminSettings() const;
    // What a station of the site uses: HAProxy, the station's user.
    ConnectionSettings StationSettings() const;
    bool Tls() const { return !Value(QStringLiteral("DB_TLS_CA")).isEmpty(); }

private:
    QString pidIn(const QString &file) const;
    static double cpuSeconds(const QString &pid);

    QString m_dir;
    QHash<QString, QString> m_env;
};
