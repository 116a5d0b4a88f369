/*
 * Reads a KEY=value address file into a ServerAddress, then applies it to a Qt SQL connection and
 * can open that connection with TLS. Lines without '=' and unknown keys are ignored. A repeated
 * key keeps its last value.
 */
#include "db/ServerAddressFile.h"

#include "db/TlsConnect.h"

#include <QFile>
#include <QSqlDatabase>

std::optional<ServerAddress> ReadServerAddressFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ServerAddress address;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The key is the text before the first '=', untrimmed, so " DB_HOST=x" matches nothing;
        // only the value is trimmed.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq), value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("DB_HOST"))
            address.host = value;
        else if (key == QLatin1String("DB_PORT"))
            address.port = value.toInt();
        else if (key == QLatin1String("DB_SOCKET"))
            address.socket = value;
        else if (key == QLatin1String("DB_USER"))
            address.user = value;
        else if (key == QLatin1String("DB_PASSWORD"))
            address.password = value;
        else if (key == QLatin1String("DB_NAME"))
            address.database = value;
        else if (key == QLatin1String("DB_TLS_CA"))
            address.tls.CaFile = value;
        else if (key == QLatin1String("DB_TLS_CERT"))
            address.tls.CertFile = value;
        else if (key == QLatin1String("DB_TLS_KEY"))
            address.tls.KeyFile = value;
    }
    // TLS is required exactly when DB_TLS_CA is non-empty; certificate and key alone do not turn
    // it on.
    address.tls.Required = !address.tls.CaFile.isEmpty();
    return address;
}

void UseServerAddress(QSqlDatabase &db, const ServerAddress &address)
{
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setPassword(address.password);
    // Without DB_NAME the connection keeps whatever database name it already had.
    if (!address.database.isEmpty())
        db.setDatabaseName(address.database);
}

void OpenServerAddress(QSqlDatabase &db, const ServerAddress &address)
{
    UseServerAddress(db, address);
    // No extra driver options are passed; the socket from the file is used by neither function.
    OpenWithTls(db, address.host, QString(), address.tls);
}
