#pragma once
// Which server, database and account schwellwacht-datenbank works on: the station's
// Einstellungen.ini read with the station's own code (server, port, database, and its
// user unless another one is named), then the options of the command line.

#include "db/ConnectionSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

class TMyConnection;

struct DatabaseOptions {
    QString SettingsFile;           // empty: Einstellungen.ini beside the program
    std::optional<QString> Server;  // host name or address (TCP)
    std::optional<int> Port;
    std::optional<QString> Socket;  // a local server's socket
    std::optional<QString> Database;
    std::optional<QString> User;
    std::optional<QString> Password;
    // TLS to the server (--tls-ca, --tls-zertifikat, --tls-schluessel); without it the
    // settings file's [DB_TLS] holds, except on a local socket, which is no network.
    std::optional<DatabaseTls> Tls;
};

// The connection's values, then what the person is told about them.
struct DatabaseTarget : ConnectionSettings {
    DatabaseTarget()
    {
        Server = QStringLiteral("localhost");
        Database = QStringLiteral("SCHWELLWACHT");
    }
    // Where the values came from, and what is wrong with the settings file, for the person.
    QStringList Notes;
    // The settings file whose account is in use (the station's own), or empty when the
    // account was named or is the one logged in.
    QString StationAccountFrom;

    // "SCHWELLWACHT auf db.werk.local:3306 als station".
    QString Describe() const;
};

// For a refusal of work the account lacks the rights for: when that account is the
// station's own, the way to an administrator's account instead of rights the station never
// needs (empty otherwise).
QString StationAccountAdvice(const DatabaseTarget &target, const QString &command);

// Throws Exception when a settings file named by the options cannot be used.
DatabaseTarget ResolveTarget(const DatabaseOptions &options);
// The connection for the tool's work: long statements allowed, short waits for locks so
// that a step never queues the stations behind it for long.
void Configure(TMyConnection &connection, const DatabaseTarget &target, bool withDatabase = true);
// The station's settings file beside this program.
QString DefaultSettingsFile();
