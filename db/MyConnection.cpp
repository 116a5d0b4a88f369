#include "db/MyConnection.h"

#include "db/TlsConnect.h"
#include "platform/Exceptions.h"

#include <QAtomicInt>
#include <QSqlQuery>

namespace {

QAtomicInt g_connectionCounter;

// Client errors that mean the link to the server is gone: 2006 server gone away,
// 2013 lost during query, 2055 lost at reading, 4031 disconnected by the server for
// inactivity, and 2026 on a link that was open: an encrypted link the server closed
// reports the TLS layer's "unexpected eof while reading" instead of 2013.
bool isLostCode(const QString &code)
{
    return code == QLatin1String("2006") || code == QLatin1String("2013") || code == QLatin1String("2055") || code == QLatin1String("4031")
           || code == QLatin1String("2026");
}

const QString kUtf8mb4 = QStringLiteral("SET NAMES utf8mb4");

// CR_SERVER_LOST: what the client reports for a link that broke during a statement.
constexpr int kServerLost = 2013;

}  // namespace

bool SpeakUtf8mb4(QSqlDatabase &db)
{
    QSqlQuery names(db);
    return names.exec(kUtf8mb4);
}

TMyConnection::TMyConnection(QObject *parent) : QObject(parent)
{
    m_name = QStringLiteral("schwellwacht-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
}

TMyConnection::~TMyConnection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool TMyConnection::Connected() const
{
    return m_db.isOpen();
}

QString TMyConnection::ErrorText(const QSqlError &error)
{
    const QString server = error.databaseText().trimmed();
    return server.isEmpty() ? error.driverText().trimmed() : server;
}

EMyError TMyConnection::Failure(const QSqlError &error)
{
    return EMyError(ErrorText(error), error.nativeErrorCode().toInt());
}

bool TMyConnection::IsConnectionLost(const QSqlError &error)
{
    return isLostCode(error.nativeErrorCode());
}

void TMyConnection::SetConnected(bool connected)
{
    if (!connected) {
        m_db.close();
        m_inTransaction = false;
        m_lost = false;
        return;
    }
    if (m_db.isOpen())
        return;
    if (!m_db.isValid())
        throw EMyError(QStringLiteral("Der MySQL-Treiber (QMYSQL) ist nicht installiert."));
    // The client takes the socket only for the host "localhost"; the server's certificate
    // is checked against the name connected to.
    const QString host = UnixSocket.isEmpty() ? Server : QStringLiteral("localhost");
    m_db.setHostName(host);
    m_db.setPort(Port);
    m_db.setDatabaseName(Database);
    m_db.setUserName(Username);
    m_db.setPassword(Password);
    // Without the time-outs an unreachable server blocks the screen for minutes.
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
                          .arg(ConnectionTimeout)
                          .arg(CommandTimeout);
    if (!UnixSocket.isEmpty())
        options += QStringLiteral(";UNIX_SOCKET=") + UnixSocket;
    m_tlsCipher.clear();
    m_tlsCipher = OpenWithTls(m_db, host, options, Tls);
    QStringList statements = InitStatements;
    statements.prepend(kUtf8mb4);
    for (const QString &statement : std::as_const(statements)) {
        QSqlQuery init(m_db);
        if (!init.exec(statement)) {
            const QSqlError error = init.lastError();
            init = QSqlQuery();
            m_db.close();
            throw Failure(error);
        }
    }
    m_lost = false;
    if (m_afterConnect) {
        try {
            m_afterConnect(*this);
        } catch (const std::exception &) {
            // Only a note; the connection serves all the same.
        }
    }
}

void TMyConnection::EnsureConnected()
{
    if (!m_db.isOpen())
        SetConnected(true);
}

void TMyConnection::Reconnect()
{
    m_db.close();
    m_inTransaction = false;
    SetConnected(true);
}

void TMyConnection::EnsureAlive()
{
    EnsureConnected();
    QSqlQuery probe(m_db);
    if (probe.exec(QStringLiteral("DO 1")))
        return;
    if (!IsConnectionLost(probe.lastError()))
        throw Failure(probe.lastError());
    probe = QSqlQuery();
    Reconnect();
}

void TMyConnection::EnsureSameSession()
{
    if (!m_db.isOpen() && (m_lost || m_inTransaction))
        throw EMyError(QStringLiteral("Die Verbindung zum Datenbankserver ist abgebrochen; die Anweisung braucht die Sitzung davor "
                                      "und läuft nicht auf einer neuen."),
                       kServerLost);
    EnsureConnected();
}

void TMyConnection::MarkLost()
{
    m_db.close();
    m_lost = true;
}

void TMyConnection::StartTransaction()
{
    if (m_inTransaction)
        throw EMyError(QStringLiteral("Es ist bereits eine Transaktion aktiv."));
    // Nothing has happened yet, so a dropped link can safely be replaced here.
    EnsureAlive();
    if (!m_db.transaction())
        throw Failure(m_db.lastError());
    m_inTransaction = true;
}

void TMyConnection::Commit()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        if (IsConnectionLost(error))
            m_db.close();
        throw Failure(error);
    }
}

void TMyConnection::Rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (!m_db.isOpen())
        return;  // the server has already discarded it
    if (!m_db.rollback()) {
        const QSqlError error = m_db.lastError();
        // The server has already discarded a transaction whose link is gone.
        if (IsConnectionLost(error)) {
            m_db.close();
            return;
        }
        throw Failure(error);
    }
}
