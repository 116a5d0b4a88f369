/*
 * Takes the lock by opening the lock file and asking for an exclusive lock without blocking,
 * retrying every few milliseconds until the deadline. tryOnce sets m_error only on real failures,
 * so TryLock waits out a busy lock but gives up at once on a file it cannot lock. Unlock or the
 * destructor closes the held handle.
 */
#include "platform/FileLock.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {
constexpr int kPauseMs = 20;
}

TFileLock::TFileLock(QString path) : m_path(std::move(path)) {}

TFileLock::~TFileLock()
{
    Unlock();
}

bool TFileLock::TryLock(int timeoutMs)
{
    if (Locked())
        return true;
    // With a timeout of zero or less, the loop still makes exactly one try.
    const qint64 until = Clock::MonotonicMs() + timeoutMs;
    while (!tryOnce()) {
        if (!m_error.isEmpty() || Clock::MonotonicMs() >= until)
            return false;
        QThread::msleep(kPauseMs);
    }
    return true;
}

#ifdef Q_OS_WIN

bool TFileLock::tryOnce()
{
    m_error.clear();
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_path).utf16()), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_error = qt_error_string(int(GetLastError()));
        return false;
    }
    OVERLAPPED whole = {};
    // Locks the first byte only. The fail-immediately flag turns a lock held elsewhere into
    // ERROR_LOCK_VIOLATION, which counts as busy.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            m_error = qt_error_string(int(error));
        return false;
    }
    m_handle = reinterpret_cast<long long>(file);
    return true;
}

void TFileLock::Unlock()
{
    if (!Locked())
        return;
    HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    OVERLAPPED whole = {};
    UnlockFileEx(file, 0, 1, 0, &whole);
    CloseHandle(file);
    m_handle = kNoHandle;
}

#else

bool TFileLock::tryOnce()
{
    m_error.clear();
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = qt_error_string(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK means another holder and EINTR an interrupted call. Both leave m_error empty
        // and are retried.
        if (error != EWOULDBLOCK && error != EINTR)
            m_error = qt_error_string(error);
        return false;
    }
    m_handle = fd;
    return true;
}

void TFileLock::Unlock()
{
    if (!Locked())
        return;
    // Closing the file releases the lock.
    ::close(int(m_handle));
    m_handle = kNoHandle;
}

#endif
