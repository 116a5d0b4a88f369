#include "tools/testgeraet/PseudoTerminal.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

constexpr int kWriteTimeoutMs = 5000;

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0)
        throw EInOutError(QStringLiteral("Es konnte kein Pseudo-Terminal angelegt werden: %1").arg(SystemError()));
    char name[128] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        const QString reason = SystemError();
        ::close(m_master);
        m_master = -1;
        throw EInOutError(QStringLiteral("Das Pseudo-Terminal konnte nicht freigegeben werden: %1").arg(reason));
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Made by root the device is root's alone (grantpt: owner root, mode 620), and the
    // station, under its own account, could not open it. It goes to the group of the
    // serial lines instead, with the rights a real port has there (the package puts the
    // station's account into that group).
    if (::geteuid() == 0)
        GiveToSerialGroup(name);

    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        const QString reason = SystemError();
        ::close(m_master);
        m_master = -1;
        throw EInOutError(QStringLiteral("%1 konnte nicht geöffnet werden: %2").arg(m_slavePath, reason));
    }
    // Raw from the start: bytes written before the station opens the port must not be
    // translated (a CR would otherwise arrive as LF).
    termios settings{};
    if (::tcgetattr(m_slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B9600);
        ::cfsetospeed(&settings, B9600);
        ::tcsetattr(m_slave, TCSANOW, &settings);
    }
}

void PseudoTerminal::GiveToSerialGroup(const char *device)
{
    const group *serial = ::getgrnam(SerialGroup);
    if (!serial) {
        m_problem = QStringLiteral("Die Gruppe %1 gibt es nicht: %2 kann nur root öffnen.").arg(QLatin1String(SerialGroup), m_slavePath);
        return;
    }
    if (::chown(device, uid_t(-1), serial->gr_gid) != 0 || ::chmod(device, 0660) != 0)
        m_problem =
            QStringLiteral("%1 konnte nicht der Gruppe %2 gegeben werden: %3").arg(m_slavePath, QLatin1String(SerialGroup), SystemError());
}

PseudoTerminal::~PseudoTerminal()
{
    RemoveLink();
    Hangup();
}

void PseudoTerminal::Hangup()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = -1;
    m_master = -1;
}

void PseudoTerminal::Write(const QByteArray &bytes)
{
    if (m_master < 0)
        throw EInOutError(QStringLiteral("Das Pseudo-Terminal ist geschlossen."));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{m_master, POLLOUT, 0};
            const int ready = ::poll(&wait, 1, kWriteTimeoutMs);
            if (ready > 0 || (ready < 0 && errno == EINTR))
                continue;
            throw EInOutError(QStringLiteral("Die Station liest nicht: der Puffer des Pseudo-Terminals ist voll."));
        }
        throw EInOutError(QStringLiteral("Schreiben auf %1 fehlgeschlagen: %2").arg(m_slavePath, SystemError()));
    }
}

void PseudoTerminal::MakeLink(const QString &linkPath)
{
    RemoveLink();
    const QByteArray path = QFile::encodeName(linkPath);
    struct stat existing {};
    if (::lstat(path.constData(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode))
            throw EInOutError(
                QStringLiteral("%1 gibt es schon und ist kein symbolischer Link; er wird nicht überschrieben.").arg(linkPath));
        ::unlink(path.constData());
    }
    if (::symlink(QFile::encodeName(m_slavePath).constData(), path.constData()) != 0)
        throw EInOutError(QStringLiteral("Der Link %1 konnte nicht angelegt werden: %2").arg(linkPath, SystemError()));
    m_linkPath = linkPath;
}

void PseudoTerminal::RemoveLink()
{
    if (m_linkPath.isEmpty())
        return;
    // Only our own link: another simulator may have taken the path over meanwhile.
    if (QFileInfo(m_linkPath).symLinkTarget() == m_slavePath)
        QFile::remove(m_linkPath);
    m_linkPath.clear();
}
