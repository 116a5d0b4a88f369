#pragma once
// What a connection to a database needs, as one plain value: the connection is made of it
// (TMyConnection), the worker thread is handed it, the web overview and the tools read
// theirs into it.

#include "db/DatabaseTls.h"

#include <QString>
#include <QStringList>

struct ConnectionSettings {
    QString Server;
    int Port = 3306;
    QString UnixSocket;  // a local server's socket; when set, Server and Port are not used
    QString Database;
    QString Username;
    QString Password;
    int ConnectionTimeout = 15;  // seconds
    int CommandTimeout = 30;     // seconds a statement may take to answer
    // Run once after each connect (session settings).
    QStringList InitStatements;
    // Encrypted and verified, or plain (older sites); see DatabaseTls.h.
    DatabaseTls Tls;
};

// The values as the database worker uses them: short time-outs, and a lock wait that ends
// before the screens would give the worker up.
ConnectionSettings WorkerSettingsOf(const ConnectionSettings &settings);
