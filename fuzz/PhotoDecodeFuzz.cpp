// Bytes as an employee's photo from the database, decoded straight to a slot's size.

#include "employees/PhotoCache.h"
#include "fuzz/FuzzCheck.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdint>

namespace {

// Qt's JPEG decoder carries no coverage marks, so libFuzzer cannot tell a photo that got
// far into the decoder from one that failed at its first byte. The outcome (decoded, and
// which error) is fed back by hand as one of several distinct branches, so inputs that
// reach another outcome are kept and mutated further.
template <int N>
[[gnu::noinline]] void reached()
{
    asm volatile("");
}

void feedBack(std::size_t bucket)
{
    switch (bucket % 8) {
        case 0:
            reached<0>();
            break;
        case 1:
            reached<1>();
            break;
        case 2:
            reached<2>();
            break;
        case 3:
            reached<3>();
            break;
        case 4:
            reached<4>();
            break;
        case 5:
            reached<5>();
            break;
        case 6:
            reached<6>();
            break;
        default:
            reached<7>();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The JPEG decoder is a plugin; its lookup wants an application object.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Slot sizes vary with the input, within what a screen offers.
    const QSize slot(16 + int(size % 61), 16 + int((size / 61) % 47));
    QString error;
    const QImage image = TPhotoCache::Decode(bytes, slot, &error);
    if (image.isNull()) {
        FUZZ_CHECK(!error.isEmpty());
        feedBack(1 + qHash(error) % 6);
    } else {
        FUZZ_CHECK(image.size() == slot);
        feedBack(image.format() == QImage::Format_Grayscale8 ? 7 : 0);
    }
    return 0;
}
