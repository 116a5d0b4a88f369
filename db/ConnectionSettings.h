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

// The session limits of the database worker (docs/Betrieb.md explains the values): a
// lock wait that ends before the screens would give the worker up (3 s), a transaction
// whose station has gone silent ended by the server after a few seconds (a station's own
// transactions take milliseconds between their statements), and no statement running on
// past the client's read time-out (10 s).
constexpr int WorkerLockWaitSeconds = 2;
constexpr int WorkerIdleTransactionSeconds = 3;
constexpr int WorkerStatementSeconds = 8;

// The values as the database worker uses them: short time-outs and the limits above.
ConnectionSettings WorkerSettingsOf(const ConnectionSettings &settings);
