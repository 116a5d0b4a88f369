#include "db/ConnectionSettings.h"

#include "db/MyConnection.h"

ConnectionSettings SettingsOf(const TMyConnection &connection)
{
    ConnectionSettings settings;
    settings.Server = connection.Server;
    settings.Port = connection.Port;
    settings.UnixSocket = connection.UnixSocket;
    settings.Database = connection.Database;
    settings.Username = connection.Username;
    settings.Password = connection.Password;
    settings.ConnectionTimeout = connection.ConnectionTimeout;
    settings.CommandTimeout = connection.CommandTimeout;
    settings.InitStatements = connection.InitStatements;
    return settings;
}

ConnectionSettings WorkerSettingsOf(const TMyConnection &connection)
{
    ConnectionSettings settings = SettingsOf(connection);
    settings.ConnectionTimeout = 5;
    settings.CommandTimeout = 10;
    settings.InitStatements << QStringLiteral("SET SESSION innodb_lock_wait_timeout = 2");
    return settings;
}

void ApplySettings(TMyConnection &connection, const ConnectionSettings &settings)
{
    connection.Server = settings.Server;
    connection.Port = settings.Port;
    connection.UnixSocket = settings.UnixSocket;
    connection.Database = settings.Database;
    connection.Username = settings.Username;
    connection.Password = settings.Password;
    connection.ConnectionTimeout = settings.ConnectionTimeout;
    connection.CommandTimeout = settings.CommandTimeout;
    connection.InitStatements = settings.InitStatements;
}
