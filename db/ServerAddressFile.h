#pragma once
// The address file of a private database server as scripts/db-server writes it: one
// KEY=value per line (DB_HOST, DB_PORT, DB_SOCKET, DB_USER, DB_PASSWORD and, for the demo
// database, DB_NAME). Read by the demo-data tool, the benchmarks and the tests.

#include "db/DatabaseTls.h"

#include <QString>

#include <optional>

class QSqlDatabase;

struct ServerAddress {
    QString host;
    int port = 0;
    QString socket;
    QString user;
    QString password;
    QString database;  // empty when the file names none
    DatabaseTls tls;   // required when the file names a CA
};

// nullopt when the file cannot be read.
std::optional<ServerAddress> ReadServerAddressFile(const QString &path);
// Host, port, user, password and (when given) the database, on a connection not yet open.
void UseServerAddress(QSqlDatabase &db, const ServerAddress &address);
// The same, then opens it over TCP with the address's TLS (db/TlsConnect.h); throws
// EMyError or ETlsError.
void OpenServerAddress(QSqlDatabase &db, const ServerAddress &address);
