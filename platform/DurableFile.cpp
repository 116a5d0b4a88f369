#include "platform/DurableFile.h"

#include "platform/DurableFileSystem.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace DurableFile {
namespace {

const Operations *g_operations = nullptr;
const Operations &ops()
{
    return g_operations ? *g_operations : SystemOperations();
}

[[noreturn]] void fail(int error)
{
    throw EInOutError(qt_error_string(error));
}

bool endsWithLineBreak(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true;
    char last = '\n';
    file.seek(file.size() - 1);
    file.getChar(&last);
    return last == '\n';
}

// Writes every byte and flushes to the disk, or closes the file and raises.
void writeAllAndSync(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const long long written = ops().write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written == 0 ? EIO : errno;
            FileSystem::Close(fd);
            fail(error);
        }
        data += written;
        left -= std::size_t(written);
    }
    if (!ops().sync(fd)) {
        const int error = errno;
        FileSystem::Close(fd);
        fail(error);
    }
    FileSystem::Close(fd);
}

void makeFolder(const QFileInfo &info)
{
    if (!QDir().mkpath(info.absolutePath()))
        fail(ENOENT);
}

}  // namespace

const Operations &SystemOperations()
{
    static const Operations system{&FileSystem::Write, &FileSystem::Sync};
    return system;
}

void SetOperations(const Operations *operations)
{
    g_operations = operations;
}

void Append(const QString &path, QByteArray bytes)
{
    const QFileInfo info(path);
    const bool created = !info.exists();
    if (created)
        makeFolder(info);
    else if (!endsWithLineBreak(path))
        bytes.prepend('\n');

    const int fd = FileSystem::OpenForWriting(path, FileSystem::Mode::Append);
    if (fd < 0)
        fail(errno);
    writeAllAndSync(fd, bytes);
    // A file created a moment ago survives a power loss only once its folder entry does.
    if (created)
        FileSystem::SyncFolder(info.absolutePath());
}

void Replace(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    makeFolder(info);
    const QString temporary = path + QStringLiteral(".neu");
    const int fd = FileSystem::OpenForWriting(temporary, FileSystem::Mode::Truncate);
    if (fd < 0)
        fail(errno);
    try {
        writeAllAndSync(fd, bytes);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    if (!FileSystem::Rename(temporary, path)) {
        const int error = errno;
        QFile::remove(temporary);
        fail(error);
    }
    FileSystem::SyncFolder(info.absolutePath());
}

}  // namespace DurableFile
