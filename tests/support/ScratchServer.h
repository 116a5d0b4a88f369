#pragma once
// A second private MariaDB server for one test program (scripts/db-server in a folder of
// its own): an empty server to restore into, one that writes a binary log, or one with
// TLS whose certificate a test changes.

#include "db/ServerAddressFile.h"

#include <QStringList>
#include <QTemporaryDir>

class ScratchServer {
public:
    // Starts it with scripts/db-server's options (e.g. {"--log-bin", "--no-schema"}).
    // Throws std::runtime_error when it does not come up.
    explicit ScratchServer(const QStringList &options);
    ~ScratchServer();

    const ServerAddress &Address() const { return m_address; }
    // The folder scripts/db-server works in (its certificates are in tls/).
    QString Folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    ServerAddress m_address;
};
