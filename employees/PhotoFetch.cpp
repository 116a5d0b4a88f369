#include "employees/PhotoFetch.h"

#include "employees/PhotoCache.h"
#include "employees/SlotPicture.h"
#include "employees/SmallPicture.h"

#include <QtConcurrent/QtConcurrentMap>

FetchedPhotoImage DecodeForSlot(const FetchedPhoto &photo, const QSize &size)
{
    FetchedPhotoImage image;
    image.Id = photo.Id;
    image.Version = photo.Version;
    // Only a missing photo is the placeholder without a word; bytes that are no picture,
    // none at all included, are reported.
    if (!photo.Missing) {
        image.Image = TPhotoCache::Decode(photo.Bytes, size, &image.Error);
        image.Picture = SlotPicture::Encode(image.Image);
    }
    return image;
}

FetchedPhotoImage DecodeSmallForSlot(const FetchedSmallPicture &small, const QSize &size)
{
    FetchedPhotoImage image;
    image.Id = small.Id;
    image.Version = small.Version;
    const QImage picture = SlotPicture::Decode(small.Bytes);
    // Anything else than a picture of the small picture's size was not made by a writer of
    // this station: not shown.
    if (picture.size() != SmallPicture::Size() || !SmallPicture::Fits(size))
        return image;
    if (size == picture.size()) {
        image.Image = picture;
        image.Picture = small.Bytes;
    } else {
        image.Image = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.Picture = SlotPicture::Encode(image.Image);
    }
    return image;
}

QList<FetchedPhotoImage> FetchAndDecodePhotos(TMyConnection &connection, const QList<int> &ids, const QSize &size)
{
    const QList<FetchedPhoto> fetched = EmployeeQueries::FetchPhotos(connection, ids);
    std::function<FetchedPhotoImage(const FetchedPhoto &)> decode = [size](const FetchedPhoto &photo) {
        return DecodeForSlot(photo, size);
    };
    return QtConcurrent::blockingMapped<QList<FetchedPhotoImage>>(fetched, decode);
}
