#pragma once
// The few file system calls that durable writing needs, for Windows and for POSIX
// systems. Functions return -1 / false with errno set, as the C library does.

#include <QString>

#include <cstddef>

namespace DurableFile::FileSystem {

enum class Mode { Append, Truncate };

// Opens for writing, creating the file readable by its owner only (it holds names).
int OpenForWriting(const QString &path, Mode mode);
long long Write(int fd, const char *data, std::size_t size);
// The file's length now.
long long Length(int fd);
// Cuts the file back to this length.
bool Truncate(int fd, long long length);
bool Sync(int fd);
void Close(int fd);
// Replaces target by source in one step.
bool Rename(const QString &source, const QString &target);
// Puts the folder's entries on the disk (a no-op where the system does it by itself).
void SyncFolder(const QString &folder);

}  // namespace DurableFile::FileSystem
