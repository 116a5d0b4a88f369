/*
 * Prepares the photos of import rows from a ZIP archive in parallel. The caller's thread extracts
 * entries in job order into bounded windows. A dedicated pool hashes each file with MD5 and,
 * unless the hash matches the known source, runs PhotoPreparation and SmallPicture on it.
 * Extracting the next window overlaps the pool's work on the previous one.
 */
#include "auswertung/stammdaten/ImportPhotos.h"

#include "auswertung/stammdaten/PhotoPreparation.h"
#include "employees/SmallPicture.h"

#include <QCryptographicHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <memory>
#include <vector>

namespace {

// Files taken out ahead of the pool: enough to keep every core busy, few enough that a
// large archive of camera photos never sits in memory whole.
constexpr int kWindowFiles = 24;
// A window closes after 24 files or once its bytes reach 48 MiB; the check comes before each file,
// so with 3 MiB photos a window closes after 16 files, and it can pass the limit by one file at
// most.
constexpr qint64 kWindowBytes = 48LL * 1024 * 1024;

// The pool of its own: the service's threads are not the place to wait for photos.
QThreadPool &pool()
{
    // Function-local static, created on first use and shared by every call.
    static QThreadPool photos;
    return photos;
}

struct Work {
    qsizetype index = 0;
    QByteArray original;
};

}  // namespace

namespace ImportPhotos {

QList<ImportPhotoResult> Prepare(ZipArchive &archive, const QList<ImportPhotoJob> &jobs)
{
    // Sized before any task starts, so it never reallocates while the pool writes; each task
    // touches only its own index, and extraction refusals fill the slots of files that never reach
    // the pool.
    std::vector<ImportPhotoResult> results(size_t(jobs.size()));
    const auto prepare = [&jobs, &results](Work &work) {
        const ImportPhotoJob &job = jobs.at(work.index);
        ImportPhotoResult &result = results[size_t(work.index)];
        result.source = QString::fromLatin1(QCryptographicHash::hash(work.original, QCryptographicHash::Md5).toHex());
        // An empty known source never matches, so a person without a present photo always gets the
        // file prepared.
        if (!job.knownSource.isEmpty() && job.knownSource == result.source) {
            result.same = true;
        } else {
            const PreparedPhoto prepared = PhotoPreparation::Prepare(work.original, PhotoFrame());
            if (!prepared.problem.isEmpty()) {
                result.refusal = QStringLiteral("Foto „%1“: %2").arg(job.photoFile, prepared.problem);
            } else {
                result.jpeg = prepared.jpeg;
                result.smallPicture = SmallPicture::Make(prepared.jpeg);
            }
        }
        work.original = QByteArray();  // the memory goes back at once
    };

    QFuture<void> running;
    // Keeps the mapped window alive until the next waitForFinished, since map works on this list
    // in place.
    std::shared_ptr<QList<Work>> inPool;
    for (qsizetype next = 0; next < jobs.size();) {
        auto window = std::make_shared<QList<Work>>();
        qint64 bytes = 0;
        while (next < jobs.size() && window->size() < kWindowFiles && bytes < kWindowBytes) {
            const ImportPhotoJob &job = jobs.at(next);
            QString problem;
            QByteArray original = archive.Extract(*job.entry, PhotoPreparation::MaxBytes, &problem);
            if (original.isEmpty()) {
                // An empty extract without a problem text is reported as an empty entry, named by
                // the archive entry.
                results[size_t(next)].refusal =
                    QStringLiteral("Foto: ") + (problem.isEmpty() ? QStringLiteral("„%1“ ist leer.").arg(job.entry->name) : problem);
            } else {
                bytes += original.size();
                *window << Work{next, std::move(original)};
            }
            ++next;
        }
        // Waiting only after the next window is extracted gives the overlap and caps the originals
        // held at two windows.
        running.waitForFinished();
        inPool = window;
        running = QtConcurrent::map(&pool(), *inPool, prepare);
    }
    // The last window must finish before the results are copied out.
    running.waitForFinished();
    return QList<ImportPhotoResult>(results.begin(), results.end());
}

}  // namespace ImportPhotos
