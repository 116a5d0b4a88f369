/*
 * Reads the cluster's connection.env into a key-value table and answers the benchmark from it:
 * node connections through their sockets, an administrator's and a station's settings, and
 * counters for the whole cluster. Read adds the CPU time of the nodes and HAProxy, found through
 * pid files next to connection.env, to the nodes' byte counters, so callers take two readings and
 * subtract them.
 */
#include "bench/FleetCluster.h"

#include "tools/common/DirectSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>

#include <unistd.h>

#include <stdexcept>

FleetCluster::FleetCluster(const QString &envPath) : m_dir(QFileInfo(envPath).absolutePath())
{
    QFile env(envPath);
    if (!env.open(QIODevice::ReadOnly))
        throw std::runtime_error("connection.env of the cluster cannot be read");
    for (const QByteArray &line : env.readAll().split('\n')) {
        // The line is split at its first '=', so "K=a=b" gives K and "a=b". Lines without '=' or
        // starting with it are skipped, and a repeated key keeps its last value.
        const int eq = int(line.indexOf('='));
        if (eq > 0)
            m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
}

QSqlDatabase FleetCluster::Admin(int node) const
{
    const QString name = QStringLiteral("fleet-admin-%1").arg(node);
    // There is one named connection per node, reused on later calls. database(name, false) returns
    // it unopened, so a closed one is set up and opened below.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase("QMYSQL", name);
    if (!db.isOpen()) {
        db.setUserName(QStringLiteral("root"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=%1").arg(Value(QStringLiteral("NODE%1_SOCKET").arg(node))));
        db.setDatabaseName(Value(QStringLiteral("DB_NAME")));
        if (!db.open())
            throw std::runtime_error(QStringLiteral("node %1 does not answer").arg(node).toStdString());
    }
    return db;
}

ClusterCounts FleetCluster::Read() const
{
    ClusterCounts counts;
    QStringList pids;
    for (int n = 1; n <= 3; ++n)
        pids << pidIn(QStringLiteral("node%1/mariadb.pid").arg(n));
    pids << pidIn(QStringLiteral("haproxy.pid"));
    for (const QString &pid : pids)
        counts.CpuSeconds += cpuSeconds(pid);
    for (int n = 1; n <= 3; ++n) {
        QSqlQuery q = ExecDirect(Admin(n), QStringLiteral("SELECT VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                                          "WHERE VARIABLE_NAME IN ('BYTES_SENT', 'BYTES_RECEIVED')"));
        while (q.next()) {
            // Only the two names are selected, so every other row is BYTES_RECEIVED.
            if (q.value(0).toString() == QLatin1String("BYTES_SENT"))
                counts.BytesSent += q.value(1).toLongLong();
            else
                counts.BytesReceived += q.value(1).toLongLong();
        }
    }
    return counts;
}

ConnectionSettings FleetCluster::AdminSettings() const
{
    ConnectionSettings s;
    s.UnixSocket = Value(QStringLiteral("NODE1_SOCKET"));
    s.Username = QStringLiteral("root");
    s.Database = Value(QStringLiteral("DB_NAME"));
    return WorkerSettingsOf(s);
}

ConnectionSettings FleetCluster::StationSettings() const
{
    ConnectionSettings s;
    s.Server = Value(QStringLiteral("DB_HOST"));
    s.Port = Value(QStringLiteral("DB_PORT")).toInt();
    s.Username = Value(QStringLiteral("DB_USER"));
    s.Password = Value(QStringLiteral("DB_PASSWORD"));
    s.Database = Value(QStringLiteral("DB_NAME"));
    // A cluster started with --tls: encrypted and verified, as a station set up so.
    s.Tls.CaFile = Value(QStringLiteral("DB_TLS_CA"));
    s.Tls.Required = !s.Tls.CaFile.isEmpty();
    return WorkerSettingsOf(s);
}

QString FleetCluster::pidIn(const QString &file) const
{
    QFile f(QDir(m_dir).filePath(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

double FleetCluster::cpuSeconds(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return 0;
    // Taking the text after the last ')' skips the command name, which may hold spaces. The fields
    // then begin at the state, so indexes 11 and 12 are user and system clock ticks: 250 + 50
    // ticks at 100 per second give 3.0 s.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}
