#include "auswertung/stammdaten/ImportPhotoPreparation.h"

#include "auswertung/stammdaten/PhotoPreparation.h"
#include "employees/SmallPicture.h"

#include <QCryptographicHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <memory>
#include <vector>

namespace {

// Files taken ahead of the pool: enough to keep every core busy, few enough that an
// archive of camera photos never sits in memory whole (two windows at most).
constexpr int kWindowFiles = 24;
constexpr qint64 kWindowBytes = 48LL * 1024 * 1024;

// A pool of its own: the service's threads are not the place to wait for photos.
QThreadPool &pool()
{
    static QThreadPool photos;
    return photos;
}

struct Work {
    qsizetype index = 0;
    QByteArray original;
};

}  // namespace

namespace ImportPhotoPreparation {

QList<PreparedImportPhoto> Prepare(const Original &original, const QList<PhotoToPrepare> &photos, const Done &done)
{
    std::vector<PreparedImportPhoto> results(size_t(photos.size()));
    const auto prepare = [&photos, &results](Work &work) {
        const PhotoToPrepare &photo = photos.at(work.index);
        PreparedImportPhoto &result = results[size_t(work.index)];
        result.source = QString::fromLatin1(QCryptographicHash::hash(work.original, QCryptographicHash::Md5).toHex());
        if (!photo.knownSource.isEmpty() && photo.knownSource == result.source) {
            result.same = true;
        } else {
            const PreparedPhoto prepared = PhotoPreparation::Prepare(work.original, PhotoFrame());
            if (!prepared.problem.isEmpty()) {
                result.refusal = QStringLiteral("Foto „%1“: %2").arg(photo.name, prepared.problem);
            } else {
                result.jpeg = prepared.jpeg;
                result.smallPicture = SmallPicture::Make(prepared.jpeg);
            }
        }
        work.original = QByteArray();  // the memory goes back at once
    };

    // The next window is taken while the pool works on the one before.
    QFuture<void> running;
    std::shared_ptr<QList<Work>> inPool;
    qsizetype inPoolEnd = 0;  // the photos before this one are done once the pool is
    for (qsizetype next = 0; next < photos.size();) {
        auto window = std::make_shared<QList<Work>>();
        qint64 bytes = 0;
        while (next < photos.size() && window->size() < kWindowFiles && bytes < kWindowBytes) {
            QString refusal;
            QByteArray bytesOfFile = original(photos.at(next).name, refusal);
            if (bytesOfFile.isEmpty()) {
                results[size_t(next)].refusal = refusal;
            } else {
                bytes += bytesOfFile.size();
                *window << Work{next, std::move(bytesOfFile)};
            }
            ++next;
        }
        running.waitForFinished();
        if (done)
            done(inPoolEnd);
        inPoolEnd = next;
        inPool = window;
        running = QtConcurrent::map(&pool(), *inPool, prepare);
    }
    running.waitForFinished();
    if (done)
        done(photos.size());
    return QList<PreparedImportPhoto>(results.begin(), results.end());
}

}  // namespace ImportPhotoPreparation
