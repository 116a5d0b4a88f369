/*
 * Watches the settings file and SIGHUP. A timer compares the file's inode, size and times every
 * CheckMs and reloads the users when they differ. A signal handler writes a byte to a pipe whose
 * read end a QSocketNotifier watches, so the reload runs in the event loop. A load that fails
 * keeps the users as they were.
 */
#include "auswertung/ServiceReload.h"

#include "auswertung/AuswertungService.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

// The signal handler may only write to a pipe; the event loop reads it.
int g_hangupPipe[2] = {-1, -1};

void onHangup(int)
{
    const int saved = errno;
    const char byte = 1;
    // Only write is called here, because this runs as a signal handler; errno is restored so the
    // interrupted code sees its own value.
    [[maybe_unused]] const ssize_t written = ::write(g_hangupPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

ServiceReload::ServiceReload(AuswertungService &service, const QString &settingsFile) : m_service(service), m_file(settingsFile)
{
    m_stamp = stampOf(m_file);
    m_timer.setInterval(CheckMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { checkFile(); });
    m_timer.start();

    // The pipe and handler are set up once per process, and a later ServiceReload reuses them.
    // Non-blocking ends keep a full pipe from stalling the handler and let hangup drain the pipe
    // without waiting.
    if (g_hangupPipe[0] < 0 && ::pipe2(g_hangupPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = &onHangup;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGHUP, &action, nullptr);
    }
    if (g_hangupPipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_hangupPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { hangup(); });
    }
}

ServiceReload::~ServiceReload() = default;

ServiceReload::Stamp ServiceReload::stampOf(const QString &file)
{
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return {};
    // The inode changes when the file is replaced by a rename, and the nanosecond times catch a
    // rewrite of the same size within one second.
    return Stamp{info.st_ino, info.st_size, qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                 qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

void ServiceReload::checkFile()
{
    const Stamp now = stampOf(m_file);
    if (now == m_stamp || now.size < 0)
        return;  // unchanged, or being replaced right now: the next look finds it
    m_stamp = now;
    reloadUsers();
}

void ServiceReload::hangup()
{
    char bytes[64];
    // All pending bytes are read, so several signals give one reload and the notifier stops
    // firing.
    while (::read(g_hangupPipe[0], bytes, sizeof bytes) > 0) {
    }
    qInfo().noquote() << "Auswertung: SIGHUP – Benutzer und Zertifikat werden neu gelesen.";
    // The stamp is taken before loading, so the timer does not load the same file again.
    m_stamp = stampOf(m_file);
    reloadUsers();
    if (m_service.App().Settings().Https()) {
        QString problem;
        if (!m_service.ReloadCertificate(problem))
            qWarning().noquote() << "Auswertung: Das neue Zertifikat wird nicht verwendet –" << problem << "Das bisherige bleibt in Kraft.";
    }
}

void ServiceReload::reloadUsers()
{
    AuswertungSettings fresh;
    try {
        fresh = AuswertungSettings::Load(m_file);
    } catch (const SettingsError &e) {
        qWarning().noquote() << "Auswertung: Die geänderte Einstellungsdatei lässt sich nicht lesen –" << QString::fromUtf8(e.what())
                             << "Die Benutzer bleiben, wie sie waren.";
        return;
    }
    for (const QString &change : m_service.App().ReplaceUsers(fresh))
        qInfo().noquote() << "Auswertung: Benutzer:" << change;
}
