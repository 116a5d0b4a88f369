#include "employees/SmallPicture.h"

#include "employees/PhotoCache.h"
#include "employees/SlotPicture.h"

#include <QCryptographicHash>

namespace SmallPicture {

bool Fits(const QSize &slot)
{
    return slot.isValid() && !slot.isEmpty() && slot.width() <= Size().width() && slot.height() <= Size().height();
}

QString VersionOf(const QByteArray &photo)
{
    return QString::fromLatin1(QCryptographicHash::hash(photo, QCryptographicHash::Md5).toHex());
}

QByteArray Make(const QByteArray &photo)
{
    // The station's own decoding, so that a station at the design size shows the same
    // pixels from either (apart from the compression).
    return SlotPicture::Encode(TPhotoCache::Decode(photo, Size(), nullptr));
}

}  // namespace SmallPicture
