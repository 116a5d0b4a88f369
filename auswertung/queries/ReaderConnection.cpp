#include "auswertung/queries/ReaderConnection.h"

#include "auswertung/settings/AuswertungSettings.h"
#include "db/MyConnection.h"

namespace ReaderConnection {

void Configure(const AuswertungSettings &settings, TMyConnection &connection)
{
    connection.UseSettings(settings.database);
    // A server that does not answer holds one worker for seconds, not a quarter of a minute.
    connection.ConnectionTimeout = 5;
    Session(settings, connection);
}

void Session(const AuswertungSettings &settings, TMyConnection &connection)
{
    connection.CommandTimeout = settings.statementSeconds + 10;
    connection.InitStatements << QStringLiteral("SET SESSION TRANSACTION READ ONLY")
                              << QStringLiteral("SET SESSION max_statement_time = %1").arg(settings.statementSeconds);
}

}  // namespace ReaderConnection
