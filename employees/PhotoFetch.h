#pragma once
// Fetches employee photos and decodes them to the size of their slot, off the screen's
// thread: the screen only ever receives ready pictures.

#include "employees/EmployeeQueries.h"
#include "employees/SmallPictureQueries.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class TMyConnection;

struct FetchedPhotoImage {
    int Id = 0;
    QString Version;
    QImage Image;        // null when there is no photo or it could not be decoded
    QString Error;       // the decoder's message for a photo that could not be decoded
    QByteArray Picture;  // Image compressed as the caches keep it (SlotPicture); empty when Image is null
};

// Decodes one fetched photo to the slot's size and compresses the result; any thread.
FetchedPhotoImage DecodeForSlot(const FetchedPhoto &photo, const QSize &size);

// The server's small picture (SmallPicture) for a slot of this size, taken as it is when
// the sizes agree, else scaled down; a null Image (and no Error) when the bytes are no
// picture of the small picture's size: the photo is fetched then. Any thread.
FetchedPhotoImage DecodeSmallForSlot(const FetchedSmallPicture &small, const QSize &size);

// Fetches and decodes on all cores; raises EMyError when the server does not deliver.
QList<FetchedPhotoImage> FetchAndDecodePhotos(TMyConnection &connection, const QList<int> &ids, const QSize &size);
