#pragma once
// What a connection to the station's database needs, as plain values that can be handed
// to another thread.

#include <QString>
#include <QStringList>

class TMyConnection;

struct ConnectionSettings {
    QString Server;
    int Port = 3306;
    QString UnixSocket;
    QString Database;
    QString Username;
    QString Password;
    int ConnectionTimeout = 15;  // seconds
    int CommandTimeout = 30;     // seconds a statement may take to answer
    // Run once after each connect (session settings).
    QStringList InitStatements;
};

// The values of an existing connection.
ConnectionSettings SettingsOf(const TMyConnection &connection);
// The values of a connection as the database worker uses them: short time-outs, and a
// lock wait that ends before the screens would give the worker up.
ConnectionSettings WorkerSettingsOf(const TMyConnection &connection);
// Sets them on a connection, for its next connect.
void ApplySettings(TMyConnection &connection, const ConnectionSettings &settings);
