#pragma once
// The statements of the small pictures on the server (SmallPicture), in the table
// MITARBEITER_VORSCHAUBILD: one row per employee and size, with the version of the photo
// it was made from.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

class TMyConnection;

struct FetchedSmallPicture {
    int Id = 0;
    QString Version;  // of the photo it was made from
    QByteArray Bytes;
};

namespace SmallPictureQueries {

// The small pictures of these employees at SmallPicture::Size(), whatever their version
// (the caller compares). Nothing on a database that has none yet (not upgraded): it is
// asked again after a few minutes. Raises EMyError when the server does not deliver.
QList<FetchedSmallPicture> Fetch(TMyConnection &connection, const QList<int> &ids);

// Keeps the small picture of the employee's photo of this version, replacing the one
// kept; writes nothing when the photo is no longer of that version (changed meanwhile).
// Raises EMyError.
void Write(TMyConnection &connection, int id, const QString &version, const QByteArray &picture);

}  // namespace SmallPictureQueries
