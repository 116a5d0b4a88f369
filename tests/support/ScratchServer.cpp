/*
 * Starts a private database server by running scripts/db-server in a temporary folder of its own,
 * and stops it again on destruction. The constructor runs the script's start step and then reads
 * the connection file that the script leaves in that folder; the destructor runs stop on the same
 * folder.
 */
#include "tests/support/ScratchServer.h"

#include <QProcess>

#include <stdexcept>

namespace {

const QString kScript = QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server");

QString run(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kScript, arguments);
    // Waits at most two minutes. Both output channels are merged, so a failure message carries
    // whatever the script printed on either of them.
    process.waitForFinished(120000);
    const QString output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(("scripts/db-server " + arguments.join(QLatin1Char(' ')) + ": " + output).toStdString());
    return output;
}

}  // namespace

ScratchServer::ScratchServer(const QStringList &options)
{
    run(QStringList{QStringLiteral("start"), m_folder.path()} + options);
    const std::optional<ServerAddress> address = ReadServerAddressFile(m_folder.filePath(QStringLiteral("connection.env")));
    if (!address)
        throw std::runtime_error("scratch server wrote no connection file");
    m_address = *address;
    // Cleared so that the address names the server alone, not any one database on it.
    m_address.database.clear();
}

ScratchServer::~ScratchServer()
{
    try {
        // Errors are swallowed because an exception leaving a destructor would end the program.
        run({QStringLiteral("stop"), m_folder.path()});
    } catch (const std::exception &) {
    }
}
