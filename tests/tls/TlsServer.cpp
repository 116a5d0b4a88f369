/*
 * Runs a scratch MariaDB server for TLS tests and swaps the certificate it presents. The
 * constructor saves the server's own certificate and key as right.pem and right.key in a temporary
 * folder, then has scripts/tls-certs make three more pairs beside them. Use copies one of those
 * pairs over the server's tls/server.pem and server.key and sends FLUSH SSL. Every SQL statement
 * goes through RootSql, which keeps one root connection per instance over the Unix socket.
 * StartGeneralLog must run before LoginsSince, which counts only the log lines written after the
 * offset that StartGeneralLog stores.
 */
#include "tests/tls/TlsServer.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

namespace {

// The certificate script in the source tree, which certs starts directly as a program with its
// arguments.
const QString kCerts = QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/tls-certs");
// Counts instances so that each one gets its own Qt connection name: the first is
// tls-server-root-0, the next tls-server-root-1.
QAtomicInt g_servers;

void replace(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first; a missing
    // source makes the copy fail, and that throws.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error(("cannot copy " + from + " to " + to).toStdString());
}

}  // namespace

QString TlsServer::certs(const QStringList &arguments)
{
    QProcess process;
    // Standard error is merged into standard output so that readAll below puts the script's own
    // messages into the exception text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kCerts, arguments);
    // Waits at most a minute for the script.
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(("scripts/tls-certs " + arguments.join(QLatin1Char(' ')) + ": " + process.readAll()).toStdString());
    return QString();
}

TlsServer::TlsServer(bool withTls)
    : m_server(withTls ? QStringList{QStringLiteral("--tls"), QStringLiteral("--no-schema")} : QStringList{QStringLiteral("--no-schema")}),
      m_connectionName(QStringLiteral("tls-server-root-%1").arg(g_servers.fetchAndAddRelaxed(1)))
{
    // A server without TLS has no certificates to swap, so nothing is made here, and a later Use
    // would throw on the missing copies.
    if (!withTls)
        return;
    const QString tls = QDir(m_server.Folder()).filePath(QStringLiteral("tls"));
    const QString made = m_made.path();
    // Keeps the server's original pair so that Use(Certificate::Right) can put it back after
    // another pair was swapped in.
    replace(tls + QStringLiteral("/server.pem"), made + QStringLiteral("/right.pem"));
    replace(tls + QStringLiteral("/server.key"), made + QStringLiteral("/right.key"));
    // Another CA's certificate for the right address; the right CA's for another name and
    // one that has run out.
    certs({QStringLiteral("ca"), made + QStringLiteral("/other-ca"), QStringLiteral("--name"), QStringLiteral("Fremde CA")});
    // Each server call names its output in m_made (other, wrong, expired), the base names that Use
    // later turns into .pem and .key; other is signed by the CA made just before it, the other two
    // by the server's own CA in tls.
    certs({QStringLiteral("server"), made, QStringLiteral("other"), QStringLiteral("--san"), QStringLiteral("IP:127.0.0.1,DNS:localhost"),
           QStringLiteral("--ca"), made + QStringLiteral("/other-ca")});
    certs({QStringLiteral("server"), made, QStringLiteral("wrong"), QStringLiteral("--san"), QStringLiteral("DNS:db.falsch.example"),
           QStringLiteral("--ca"), tls});
    certs({QStringLiteral("server"), made, QStringLiteral("expired"), QStringLiteral("--san"), QStringLiteral("IP:127.0.0.1,DNS:localhost"),
           QStringLiteral("--expired"), QStringLiteral("--ca"), tls});
}

QString TlsServer::CaFile() const
{
    return QDir(m_server.Folder()).filePath(QStringLiteral("tls/ca.pem"));
}

QString TlsServer::ClientCertificate() const
{
    return QDir(m_server.Folder()).filePath(QStringLiteral("tls/client.pem"));
}

QString TlsServer::ClientKey() const
{
    return QDir(m_server.Folder()).filePath(QStringLiteral("tls/client.key"));
}

QString TlsServer::Made(const QString &file) const
{
    return m_made.filePath(file);
}

void TlsServer::Use(Certificate certificate)
{
    // Any value past WrongName falls through to expired.
    const QString name = certificate == Certificate::Right       ? QStringLiteral("right")
                         : certificate == Certificate::OtherCa   ? QStringLiteral("other")
                         : certificate == Certificate::WrongName ? QStringLiteral("wrong")
                                                                 : QStringLiteral("expired");
    const QString tls = QDir(m_server.Folder()).filePath(QStringLiteral("tls"));
    replace(m_made.filePath(name + QStringLiteral(".pem")), tls + QStringLiteral("/server.pem"));
    replace(m_made.filePath(name + QStringLiteral(".key")), tls + QStringLiteral("/server.key"));
    // Without FLUSH SSL the running server would keep presenting the certificate it loaded before.
    RootSql(QStringLiteral("FLUSH SSL"));
}

void TlsServer::RequireSecureTransport(bool on)
{
    RootSql(QStringLiteral("SET GLOBAL require_secure_transport = %1").arg(on ? QStringLiteral("ON") : QStringLiteral("OFF")));
}

void TlsServer::KillSessionsOf(const QString &user)
{
    // RootSql returns the first column of each row, here one session ID per row, and each session
    // is killed with its own statement.
    for (const QString &id : RootSql(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '%1'").arg(user)))
        RootSql(QStringLiteral("KILL CONNECTION %1").arg(id));
}

QStringList TlsServer::RootSql(const QString &sql) const
{
    // The named connection is reused across calls; database() with open set to false only looks it
    // up, so it is opened below once and then stays open.
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName) ? QSqlDatabase::database(m_connectionName, false)
                                                               : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    if (!db.isOpen()) {
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(QStringLiteral("root"));
        // Root connects over the server's Unix socket rather than TCP, so these statements keep
        // working while RequireSecureTransport(true) refuses plain TCP.
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_server.Address().socket);
        if (!db.open())
            throw std::runtime_error(("root on the socket: " + db.lastError().text()).toStdString());
    }
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    QStringList values;
    // Statements that return no rows, such as SET or KILL, give an empty list.
    while (query.isSelect() && query.next())
        values << query.value(0).toString();
    return values;
}

void TlsServer::StartGeneralLog()
{
    const QString file = m_made.filePath(QStringLiteral("general.log"));
    // The output is pointed at a file before the log is switched on, so the lines land in the file
    // that LoginsSince reads.
    RootSql(QStringLiteral("SET GLOBAL log_output = 'FILE'"));
    RootSql(QStringLiteral("SET GLOBAL general_log_file = '%1'").arg(file));
    RootSql(QStringLiteral("SET GLOBAL general_log = ON"));
    // The file's size at this moment marks where LoginsSince starts reading; a file that does not
    // exist yet gives 0.
    m_logStart = QFile(file).size();
}

int TlsServer::LoginsSince(const QString &user) const
{
    QFile file(m_made.filePath(QStringLiteral("general.log")));
    // No log file means no logins are counted.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    file.seek(m_logStart);
    // The escaped name must be followed by @, so user station matches "Connect
    // station@localhost" but not a line for station_tls.
    const QRegularExpression login(QStringLiteral("Connect\\s+%1@").arg(QRegularExpression::escape(user)));
    int count = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        count += login.match(QString::fromUtf8(line)).hasMatch() ? 1 : 0;
    return count;
}
