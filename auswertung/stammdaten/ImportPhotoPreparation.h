#pragma once
// The photos of the HR import (or of the API's list) prepared on all cores: each file taken
// from where it came (in the rows' order, on the caller's thread, a few at a time so that
// memory stays bounded however many photos come), then on a pool of its own its MD5, and,
// unless it is the very file the person's photo was made from, the preparation of the
// upload (PhotoPreparation) and the small picture for the stations (SmallPicture).

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct PhotoToPrepare {
    QString name;         // the file as the row names it
    QString knownSource;  // MD5 of the file the person's present photo came from; empty: none
};

struct PreparedImportPhoto {
    QString refusal;    // German, why the row cannot be taken; empty when it can
    QString source;     // MD5 of the file as delivered
    bool same = false;  // the file the present photo came from: nothing prepared, the photo stays
    QByteArray jpeg;
    QByteArray smallPicture;
};

namespace ImportPhotoPreparation {

// The file as delivered; empty with the German reason the row is refused for.
using Original = std::function<QByteArray(const QString &name, QString &refusal)>;

// Told how many photos are done so far (from the caller's thread, after each window).
using Done = std::function<void(qint64 done)>;

// One result per photo, in the same order.
QList<PreparedImportPhoto> Prepare(const Original &original, const QList<PhotoToPrepare> &photos, const Done &done = {});

}  // namespace ImportPhotoPreparation
