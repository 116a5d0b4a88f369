// Freed photos go back to the system even when small blocks were allocated between them.

#include "platform/HeapTuning.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

}  // namespace

#if defined(__GLIBC__)
TEST(HeapTuning, FreedPhotosLeaveResidentMemoryWhereItWas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed blocks in its quarantine and replaces glibc's heaps; the plain build checks them";
#endif
    KeepHeapNearItsUse();
    constexpr size_t kPhoto = 178 * 222 * 4;  // a decoded slot picture
    constexpr int kPhotos = 300;
    std::vector<void *> small;
    // Decoded on one thread, freed on another, with small blocks that stay in between:
    // the way the grid's photos come and go.
    std::vector<void *> photos(kPhotos);
    for (int round = 0; round < 3; ++round) {
        std::thread decoder([&] {
            for (int i = 0; i < kPhotos; ++i) {
                photos[size_t(i)] = std::malloc(kPhoto);
                std::memset(photos[size_t(i)], i, kPhoto);
                small.push_back(std::malloc(64));
            }
        });
        decoder.join();
        const qint64 filled = residentKb();
        for (void *p : photos)
            std::free(p);
        const qint64 freed = residentKb();
        ASSERT_GT(filled, 0);
        // Most of it: what the heaps held free before may serve a few photos and stay.
        EXPECT_LT(freed, filled - qint64(kPhotos * kPhoto / 1024) * 3 / 4)
            << "round " << round << ": " << filled << " KB -> " << freed << " KB";
    }
    for (void *p : small)
        std::free(p);
}
#endif
