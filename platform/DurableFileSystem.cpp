/*
 * Implements the raw file calls behind durable writes twice, once for Windows on its C runtime and
 * Win32 calls and once for POSIX, chosen at compile time.
 */
#include "platform/DurableFileSystem.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace DurableFile::FileSystem {

#ifdef Q_OS_WIN

int OpenForWriting(const QString &path, Mode mode)
{
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (mode == Mode::Truncate ? _O_TRUNC : _O_APPEND);
    return _wopen(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), flags, _S_IREAD | _S_IWRITE);
}

long long Write(int fd, const char *data, std::size_t size)
{
    // _write takes an unsigned count and returns an int, so a larger size is cut to INT_MAX.
    // DurableFile's write loop then sends the rest.
    return _write(fd, data, unsigned(std::min<std::size_t>(size, INT_MAX)));
}
long long Length(int fd)
{
    return _lseeki64(fd, 0, SEEK_END);
}
bool Truncate(int fd, long long length)
{
    // _chsize_s returns an error number, zero meaning success.
    return _chsize_s(fd, length) == 0;
}
bool Sync(int fd)
{
    return _commit(fd) == 0;
}
void Close(int fd)
{
    _close(fd);
}

bool Rename(const QString &source, const QString &target)
{
    const auto native = [](const QString &p) { return reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(p).utf16()); };
    if (MoveFileExW(native(source), native(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // MoveFileExW reports its failure through GetLastError, so errno gets a generic I/O error for
    // the caller to raise.
    errno = EIO;
    return false;
}

// NTFS records a new name together with the file's data.
void SyncFolder(const QString &) {}

#else

int OpenForWriting(const QString &path, Mode mode)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Truncate ? O_TRUNC : O_APPEND);
    return ::open(QFile::encodeName(path).constData(), flags, 0600);
}

long long Write(int fd, const char *data, std::size_t size)
{
    return ::write(fd, data, size);
}
long long Length(int fd)
{
    // Seeking to the end returns the length and leaves the position there.
    return ::lseek(fd, 0, SEEK_END);
}
bool Truncate(int fd, long long length)
{
    return ::ftruncate(fd, off_t(length)) == 0;
}
bool Sync(int fd)
{
    return ::fsync(fd) == 0;
}
void Close(int fd)
{
    ::close(fd);
}

bool Rename(const QString &source, const QString &target)
{
    return ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

void SyncFolder(const QString &folder)
{
    // Only a folder opens with O_DIRECTORY. When it cannot be opened, the flush is silently
    // skipped.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

}  // namespace DurableFile::FileSystem
