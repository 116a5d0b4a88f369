#pragma once
// An exclusive lock between processes on a lock file: flock(2) on POSIX systems,
// LockFileEx on Windows. The system releases it when its holder closes the file or ends
// in any way (a crash, SIGKILL, a power cut), so no lock outlives its process and the
// file's content means nothing: an empty or left-over lock file is taken at once. The file
// itself stays where it is (removing it would let two holders lock two different files).
//
// The lock is per open file, so two objects of one process on the same path exclude each
// other as well.

#include <QString>

class TFileLock {
public:
    explicit TFileLock(QString path);
    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    // Tries until the lock is held or timeoutMs have passed. False when another process
    // holds it all that time, or the file cannot be opened (Error() tells why).
    bool TryLock(int timeoutMs);
    void Unlock();
    bool Locked() const { return m_handle != kNoHandle; }
    const QString &Error() const { return m_error; }

private:
    static constexpr long long kNoHandle = -1;
    bool tryOnce();

    QString m_path;
    long long m_handle = kNoHandle;  // file descriptor or Windows HANDLE
    QString m_error;
};
