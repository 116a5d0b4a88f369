#pragma once
// A disk that fills up under the station's durable writes (DurableFile's operations are
// replaced while the object lives). Full: every write is refused with ENOSPC. With a number
// of bytes left, the writes take that many bytes and then are refused — a short write that
// leaves the start of a line behind, as a real full disk does. Free() gives the room back.

#include "platform/DurableFile.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

class FullDisk {
public:
    explicit FullDisk(long long bytesLeft = 0)
    {
        s_left = bytesLeft;
        s_full = true;
        DurableFile::SetOperations(&s_operations);
    }
    ~FullDisk() { Free(); }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    void Free()
    {
        s_full = false;
        DurableFile::SetOperations(nullptr);
    }

private:
    static long long write(int fd, const char *data, std::size_t size)
    {
        if (!s_full)
            return DurableFile::SystemOperations().write(fd, data, size);
        if (s_left <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const long long taken = DurableFile::SystemOperations().write(fd, data, std::min<std::size_t>(size, std::size_t(s_left)));
        if (taken > 0)
            s_left -= taken;
        return taken;
    }
    static bool sync(int fd) { return DurableFile::SystemOperations().sync(fd); }

    static inline long long s_left = 0;
    static inline bool s_full = false;
    static inline const DurableFile::Operations s_operations{&FullDisk::write, &FullDisk::sync};
};
