#pragma once
// The small picture the server keeps beside each photo: the photo decoded to the grid's
// slot (180 × 225 design pixels) exactly as a station decodes it, kept as a station keeps
// its pictures (SlotPicture). A station whose slot is no larger takes it instead of the
// photo: some 15 KB instead of megabytes, and no camera picture to decode.
//
// It is labelled with the version of the photo it was made from (the MD5 of the photo's
// bytes, as the server's FOTO_MD5), and a station uses it only when that is the version
// the list names: a picture made for an older photo is never shown. Whoever writes a
// photo makes it (the master-data pages, the HR import, the API); photos written by
// anything else (SQL by hand, an older program) have none until "schwellwacht-datenbank
// vorschaubilder" makes them, and the stations take the photo meanwhile.

#include <QByteArray>
#include <QSize>
#include <QString>

namespace SmallPicture {

// Design pixels of the grid's slot; what the server keeps.
inline QSize Size()
{
    return QSize(180, 225);
}

// A station with slots of this size in pixels can take the small picture (scaled down
// where the screen is smaller than the design); a larger slot takes the photo.
bool Fits(const QSize &slot);

// The version of a photo: the MD5 of its bytes in lower-case hex, as the server's MD5().
QString VersionOf(const QByteArray &photo);

// The small picture of the photo; empty when the photo cannot be decoded. Any thread.
QByteArray Make(const QByteArray &photo);

}  // namespace SmallPicture
