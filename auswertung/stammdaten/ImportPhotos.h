#pragma once
// The photos of the HR import prepared on all cores: each file taken out of the ZIP
// archive (in the file's order, on the caller's thread, a few at a time so that memory
// stays bounded however large the archive), then on a pool of its own its MD5, and, unless
// it is the very file the person's photo was made from, the preparation of the upload
// (PhotoPreparation) and the small picture for the stations (SmallPicture).

#include "auswertung/stammdaten/ZipArchive.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct ImportPhotoJob {
    const ZipArchive::Entry *entry = nullptr;
    QString photoFile;    // as the file names it, for the refusal
    QString knownSource;  // MD5 of the file the person's present photo came from; empty: none
};

struct ImportPhotoResult {
    QString refusal;    // German, why the row cannot be taken; empty when it can
    QString source;     // MD5 of the file in the archive
    bool same = false;  // the file the present photo came from: nothing prepared, the photo stays
    QByteArray jpeg;
    QByteArray smallPicture;
};

namespace ImportPhotos {

// One result per job, in the jobs' order.
QList<ImportPhotoResult> Prepare(ZipArchive &archive, const QList<ImportPhotoJob> &jobs);

}  // namespace ImportPhotos
