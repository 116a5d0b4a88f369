#pragma once
// Makes Qt's MySQL driver verify the server's certificate, and proves for every
// connection that it did.
//
// Qt 6.4's QMYSQL driver knows only SSL_KEY, SSL_CERT, SSL_CA, SSL_CAPATH and SSL_CIPHER,
// which it hands to mysql_ssl_set(). MariaDB Connector/C 3.3 then encrypts, but checks the
// server's certificate only when MYSQL_OPT_SSL_VERIFY_SERVER_CERT is set, which the driver
// never does: a certificate of the site's CA made out for another host was accepted, so
// anybody holding one could sit in the middle. (Newer Qt passes that option itself;
// Debian 12 has 6.4.)
//
// So every program of the station defines mysql_ssl_set() itself (VerifiedTls.cpp) and
// exports it (the link option in the top CMakeLists.txt); the driver plug-in's call binds to
// it, as a program's own definition comes first in the dynamic linker's search. It sets
// the same files the driver passes, and also MYSQL_OPT_SSL_VERIFY_SERVER_CERT (CA and host
// name) and MYSQL_OPT_SSL_ENFORCE (a server without TLS is refused; never plain text).
//
// Because that binding is a link-time matter, the connection does not trust it blindly:
// before connecting it checks that the symbol the process resolves is this one, and after
// connecting that this very handle went through it and that the session is encrypted.
// Anything else ends the connection before the first statement.

#include <QString>

class QSqlDatabase;

namespace VerifiedTls {

// True when the driver's mysql_ssl_set() reaches this program's own.
bool HookInPlace();
// Before a connect that must be verified, on the connecting thread.
void BeforeConnect();
// After the connect: the session's cipher when the driver set this very handle up through
// the hook and the session is encrypted; empty otherwise.
QString VerifiedCipher(const QSqlDatabase &db);
// The session's cipher (empty when the session is not encrypted), whatever set it up.
QString CipherOf(const QSqlDatabase &db);

}  // namespace VerifiedTls
