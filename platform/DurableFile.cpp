#include "platform/DurableFile.h"

#include "platform/DurableFileSystem.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

// Where the last line of the file begins, or -1 when the file ends in a line break (or is
// empty). Reads backwards from the end, so a long file costs one block.
long long tornLineStart(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return -1;
    constexpr qint64 kBlock = 4096;
    qint64 end = file.size();
    bool last = true;
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - kBlock);
        file.seek(start);
        const QByteArray block = file.read(end - start);
        if (last && block.endsWith('\n'))
            return -1;
        last = false;
        const qsizetype lineBreak = block.lastIndexOf('\n');
        if (lineBreak >= 0)
            return start + lineBreak + 1;
        end = start;
    }
    return 0;
}

QByteArray readFrom(const QString &path, long long position)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(position);
    return file.readAll();
}

[[noreturn]] void failCuttingBack(int fd, long long cutBackTo, int error)
{
    // Best effort: a full disk still lets a file shrink.
    if (cutBackTo >= 0 && FileSystem::Truncate(fd, cutBackTo))
        ops().sync(fd);
    FileSystem::Close(fd);
    fail(error);
}

// Writes every byte and flushes to the disk, or closes the file and raises. When
// cutBackTo is given, a failed write leaves the file at that length again.
void writeAllAndSync(int fd, const QByteArray &bytes, long long cutBackTo = -1)
{
    const char *data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const long long written = ops().write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failCuttingBack(fd, cutBackTo, written == 0 ? EIO : errno);
        data += written;
        left -= std::size_t(written);
    }
    if (!ops().sync(fd))
        failCuttingBack(fd, cutBackTo, errno);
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

QByteArray TornLine(const QByteArray &content)
{
    if (content.isEmpty() || content.endsWith('\n'))
        return {};
    return content.mid(content.lastIndexOf('\n') + 1);
}

void Append(const QString &path, QByteArray bytes, LineCheck keepTornLine)
{
    const QFileInfo info(path);
    const bool created = !info.exists();
    long long cutTornLineAt = -1;
    if (created) {
        makeFolder(info);
    } else if (const long long torn = tornLineStart(path); torn >= 0) {
        if (keepTornLine && !keepTornLine(readFrom(path, torn)))
            cutTornLineAt = torn;
        else
            bytes.prepend('\n');
    }

    const int fd = FileSystem::OpenForWriting(path, FileSystem::Mode::Append);
    if (fd < 0)
        fail(errno);
    if (cutTornLineAt >= 0 && !FileSystem::Truncate(fd, cutTornLineAt)) {
        const int error = errno;
        FileSystem::Close(fd);
        fail(error);
    }
    const long long before = FileSystem::Length(fd);
    writeAllAndSync(fd, bytes, before);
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
