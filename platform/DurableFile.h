#pragma once
// Writes that are on the disk when the call returns, for files that must survive a power
// loss (the journal of verdicts). Appending adds whole lines: a write that fails half-way
// (a full disk takes part of it) is cut back to where the file ended, so no fragment stays
// behind; replacing writes a new file beside the old one and renames it over, so a reader
// sees the old or the new content, never a mix. Every failure raises EInOutError with the
// system's reason as its message.
//
// The raw writes and flushes go through a table of operations that a test can replace,
// to drive short writes and failed flushes.

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace DurableFile {

// Appends bytes; creates the file (owner-only) and its folder when missing. When the file
// ends in a torn line (a write that never finished: the station was killed, or cutting
// back failed too), the bytes start on a line of their own, after that line if
// keepTornLine says it is whole all the same (it only lost its line break), else in its
// place: the fragment is cut off.
using LineCheck = bool (*)(const QByteArray &line);
void Append(const QString &path, QByteArray bytes, LineCheck keepTornLine = nullptr);
// The last line when the file does not end in a line break (empty otherwise).
QByteArray TornLine(const QByteArray &content);
// Replaces the whole content atomically (temporary file, flush, rename, folder flush).
void Replace(const QString &path, const QByteArray &bytes);

// The system calls under the functions above.
struct Operations {
    // Like write(2): bytes written, or -1 with errno set.
    long long (*write)(int fd, const char *data, std::size_t size);
    // Like fsync(2): true on success, false with errno set.
    bool (*sync)(int fd);
};
const Operations &SystemOperations();
// nullptr restores the system calls.
void SetOperations(const Operations *operations);

}  // namespace DurableFile
