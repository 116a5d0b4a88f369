#pragma once
// A private MariaDB server with TLS for one test program, whose certificate a test
// replaces (the server reads it anew with FLUSH SSL): the right one, one from another CA,
// one made out for another name, one that has expired. Its general log shows every
// connection that got as far as a login.

#include "tests/support/ScratchServer.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TlsServer {
public:
    enum class Certificate { Right, OtherCa, WrongName, Expired };

    // With TLS, or (withTls false) a server that offers none.
    explicit TlsServer(bool withTls = true);

    const ServerAddress &Address() const { return m_server.Address(); }
    // The CA the clients trust, and a client certificate it signed.
    QString CaFile() const;
    QString ClientCertificate() const;
    QString ClientKey() const;
    // A file made by scripts/tls-certs in the test's own folder (e.g. "other" for the
    // certificate of another CA).
    QString Made(const QString &file) const;

    void Use(Certificate certificate);
    // Plain TCP refused (ON) or taken (OFF) from now on.
    void RequireSecureTransport(bool on);
    // Ends every session of user: its next statement must connect anew.
    void KillSessionsOf(const QString &user);
    // A statement as root over the server's socket (which never crosses a network).
    QStringList RootSql(const QString &sql) const;

    // The general log from now on; how many logins of user it has written since.
    void StartGeneralLog();
    int LoginsSince(const QString &user) const;

private:
    static QString certs(const QStringList &arguments);

    ScratchServer m_server;
    QTemporaryDir m_made;
    QString m_connectionName;
    qint64 m_logStart = 0;
};
