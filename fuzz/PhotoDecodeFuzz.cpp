// Bytes as an employee's photo from the database, decoded straight to a slot's size.

#include "fuzz/FuzzCheck.h"
#include "kiosk/PhotoCache.h"

#include <QCoreApplication>
#include <QImageReader>

#include <cstdint>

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
    if (image.isNull())
        FUZZ_CHECK(!error.isEmpty());
    else
        FUZZ_CHECK(image.size() == slot);
    return 0;
}
