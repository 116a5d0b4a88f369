/*
 * Brings slot pictures into the photo cache from three sources. A compressed picture already in
 * the cache is decoded. A picture in the disk store is read and decoded. Anything else is fetched
 * from the server, as a small picture when the slot size allows and a version is known, otherwise
 * as the full photo. Decoding runs on m_pool, queries run on the database worker, and store writes
 * and removals run one at a time on m_writer. Results return to this object's thread in
 * continuations that each check live(key) for their job in m_jobs, and m_inFlight keeps an id from
 * being requested twice until it is settled.
 */
#include "employees/PhotoSupply.h"

#include "db/DatabaseWorker.h"
#include "employees/EmployeeQueries.h"
#include "employees/PhotoCache.h"
#include "employees/PhotoFetch.h"
#include "employees/PhotoStore.h"
#include "employees/SlotPicture.h"
#include "employees/SmallPicture.h"
#include "employees/SmallPictureQueries.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/StationLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>

namespace {

const QString kPhotoFailed = QStringLiteral(
    "Fehler beim laden Bildes aus der Datenbank!\r\n\r\n"
    "Sollte der Fehler weiterhin auftreten, muss das Bild neu hochgeladen werden.\r\n\r\n");

struct StoredPhoto {
    int Id = 0;
    QString Version;
    QImage Image;
    QByteArray Picture;
    TPhotoStore::ReadResult Result = TPhotoStore::ReadResult::Missing;
};

// A disk that refuses writes says so once per run in the log, not once per photo.
std::atomic_bool g_writeFailureLogged{false};

}  // namespace

TPhotoSupply::TPhotoSupply(QObject *parent) : QObject(parent)
{
    // With a single thread, writes and removals run in the order they were started; Forget relies
    // on this.
    m_writer.setMaxThreadCount(1);
}

TPhotoSupply::~TPhotoSupply()
{
    // Queued tasks hold this object and the raw store pointer, so both pools are drained before
    // the object goes.
    CancelAll();
    // The store outlives this object; what runs on these threads uses it.
    m_pool.waitForDone();
    m_writer.waitForDone();
}

void TPhotoSupply::UseServices(TDatabaseWorker *worker, TPhotoCache *cache)
{
    m_worker = worker;
    m_cache = cache;
}

void TPhotoSupply::UseStore(TPhotoStore *store)
{
    // Queued writes captured the old pointer, so they must finish before it is replaced.
    m_writer.waitForDone();  // nothing of the old store may still be on its way
    m_store = store;
}

quint64 TPhotoSupply::track()
{
    // Keys come from a counter that is never reused in a run. The default TCancellation is
    // replaced by the worker's job in the fetch methods.
    const quint64 key = m_nextJob++;
    m_jobs.insert(key, TCancellation());
    return key;
}

void TPhotoSupply::CancelAll()
{
    for (TCancellation &job : m_jobs)
        job.Cancel();
    m_jobs.clear();
    // This frees every id, so the next Bring asks for all of them again.
    m_inFlight.clear();
    m_decoding.clear();
}

void TPhotoSupply::settle(const QList<int> &ids)
{
    // Settling frees the ids for a later Bring, whether their photo arrived or not.
    for (int id : ids)
        m_inFlight.remove(id);
}

void TPhotoSupply::Bring(const QList<EmployeeRow> &rows, const QSize &size)
{
    // Without a cache or a slot size nothing is requested.
    if (!m_cache || size.isEmpty())
        return;
    const qint64 now = Clock::MonotonicMs();
    const bool storeOpen = m_store && m_store->IsOpen();
    QList<Wanted> stored;
    QList<Wanted> remote;
    QList<int> compressed;
    for (const EmployeeRow &row : rows) {
        // Rows never found, rows without a photo, and ids already on their way are skipped, so
        // repeated calls while loading add no duplicate requests.
        if (!row.FoundOnce() || !row.HasPhoto || m_inFlight.contains(row.Id))
            continue;
        // The cache already has this version. decodeKept only acts if the compressed picture still
        // awaits decoding.
        if (!m_cache->NeedsFetch(row.Id, row.PhotoVersion, size, now)) {
            compressed << row.Id;
            continue;
        }
        // The store is used only if it is open and the version can be a file name. Otherwise the
        // server is asked if a worker exists. Without either, the id is not marked, so a later
        // Bring can try again.
        if (storeOpen && TPhotoStore::StorableVersion(row.PhotoVersion)) {
            stored << Wanted{row.Id, row.PhotoVersion};
        } else if (m_worker) {
            remote << Wanted{row.Id, row.PhotoVersion};
        } else {
            continue;
        }
        m_inFlight.insert(row.Id);
    }
    // The kept ones first: they are on the screen soonest.
    decodeKept(compressed, false);
    if (!stored.isEmpty())
        readStored(stored, size);
    if (!remote.isEmpty())
        fetchRemote(remote, size);
}

void TPhotoSupply::DecodeAhead(const QList<EmployeeRow> &rows)
{
    if (!m_cache)
        return;
    QList<int> ids;
    for (const EmployeeRow &row : rows) {
        // Unlike Bring, this does not look at m_inFlight or NeedsFetch; decodeKept takes only
        // entries awaiting decoding.
        if (row.FoundOnce() && row.HasPhoto)
            ids << row.Id;
    }
    decodeKept(ids, true);
}

void TPhotoSupply::decodeKept(const QList<int> &ids, bool ahead)
{
    struct Kept {
        int Id = 0;
        QByteArray Picture;
    };
    QList<Kept> kept;
    for (int id : ids) {
        // m_decoding maps an id being decoded to whether only look-ahead asked for it.
        const auto decoding = m_decoding.find(id);
        if (decoding != m_decoding.end()) {
            // Being decoded ahead, and now a slot asks for it: it must stay once it is there.
            *decoding = *decoding && ahead;
            continue;
        }
        const TPhotoCache::Entry *entry = m_cache->Peek(id);
        if (!entry || !entry->AwaitsDecoding())
            continue;
        // The compressed bytes go along so that the cache can check the decoded image belongs to
        // the picture it still holds.
        kept << Kept{id, entry->Picture};
        m_decoding.insert(id, ahead);
    }
    if (kept.isEmpty())
        return;
    const quint64 key = track();
    std::function<QImage(const Kept &)> decode = [](const Kept &k) { return SlotPicture::Decode(k.Picture); };
    // mapped keeps input order, so images.at(i) belongs to kept.at(i).
    QtConcurrent::mapped(&m_pool, kept, decode).then(this, [this, key, kept](QFuture<QImage> future) {
        if (!live(key))
            return;
        m_jobs.remove(key);
        const QList<QImage> images = future.results();
        bool arrived = false;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // take removes the mark, so the id can be decoded again later.
            const bool onlyAhead = m_decoding.take(kept.at(i).Id);
            // A newer version that came meanwhile, or a person gone from the lists, is not
            // overwritten: the cache takes the picture only from the compressed one it holds.
            arrived = m_cache->PutDecoded(kept.at(i).Id, kept.at(i).Picture, images.at(i), onlyAhead) || arrived;
        }
        if (arrived)
            emit photosArrived();
    });
}

void TPhotoSupply::readStored(const QList<Wanted> &wanted, const QSize &size)
{
    const quint64 key = track();
    TPhotoStore *store = m_store;
    // Each read and decode runs on a pool thread. The store pointer is captured as it was when the
    // job started.
    std::function<StoredPhoto(const Wanted &)> read = [store, size](const Wanted &w) {
        StoredPhoto photo{w.Id, w.Version, {}, {}, TPhotoStore::ReadResult::Missing};
        photo.Result = store->Read(w.Id, w.Version, size, &photo.Picture);
        if (photo.Result != TPhotoStore::ReadResult::Found)
            return photo;
        photo.Image = SlotPicture::Decode(photo.Picture);
        // A whole file whose picture decodes to another size is removed and reported as Damaged,
        // so it is logged and fetched again.
        if (photo.Image.size() != size) {
            // Whole, yet no picture of this size: nothing to keep either.
            store->Remove(w.Id, size);
            photo = StoredPhoto{w.Id, w.Version, {}, {}, TPhotoStore::ReadResult::Damaged};
        }
        return photo;
    };
    QtConcurrent::mapped(&m_pool, wanted, read).then(this, [this, key, size](QFuture<StoredPhoto> future) {
        if (!live(key))
            return;
        m_jobs.remove(key);
        const qint64 now = Clock::MonotonicMs();
        QList<Wanted> missing;
        bool arrived = false;
        for (const StoredPhoto &photo : future.results()) {
            if (photo.Result == TPhotoStore::ReadResult::Found) {
                m_cache->Put(photo.Id, photo.Version, size, photo.Image, QString(), now, photo.Picture);
                // Store hits are settled here. Misses stay in flight until their server fetch
                // settles.
                m_inFlight.remove(photo.Id);
                ++m_brought.Store;
                arrived = true;
                continue;
            }
            if (photo.Result == TPhotoStore::ReadResult::Damaged)
                StationLog::Write(
                    QStringLiteral("Fotospeicher: das gespeicherte Foto von Mitarbeiter %1 war beschädigt; es wird neu geladen.")
                        .arg(photo.Id));
            missing << Wanted{photo.Id, photo.Version};
        }
        if (!missing.isEmpty()) {
            if (m_worker) {
                fetchRemote(missing, size);
            } else {
                for (const Wanted &w : missing)
                    m_inFlight.remove(w.Id);
            }
        }
        if (arrived)
            emit photosArrived();
    });
}

void TPhotoSupply::fetchRemote(const QList<Wanted> &wanted, const QSize &size)
{
    // A photo without a version cannot be matched with a small picture.
    QList<Wanted> small;
    QList<int> photos;
    for (const Wanted &w : wanted) {
        // A slot size the small picture cannot serve also goes straight to the full photo.
        if (SmallPicture::Fits(size) && !w.Version.isEmpty())
            small << w;
        else
            photos << w.Id;
    }
    if (!small.isEmpty())
        fetchSmall(small, size);
    if (!photos.isEmpty())
        fetchFromServer(photos, size);
}

void TPhotoSupply::fetchSmall(const QList<Wanted> &wanted, const QSize &size)
{
    // For example, with 20 per job, 45 ids make jobs of 20, 20 and 5.
    for (qsizetype start = 0; start < wanted.size(); start += SmallPicturesPerJob) {
        const QList<Wanted> chunk = wanted.mid(start, SmallPicturesPerJob);
        QList<int> ids;
        for (const Wanted &w : chunk)
            ids << w.Id;
        const quint64 key = track();
        // The first callback runs on the worker's connection and returns a closure that runs back
        // on this object. The last callback settles the chunk and ends the job, as the error path
        // does.
        const TCancellation job = m_worker->Post(
            this,
            [self = this, key, chunk, ids, size](TMyConnection &connection) -> std::function<void()> {
                try {
                    // Only the query runs on the worker. An exception comes back to this object as
                    // text only.
                    const QList<FetchedSmallPicture> fetched = SmallPictureQueries::Fetch(connection, ids);
                    return [=] {
                        if (!self->live(key))
                            return;
                        // Only a picture of the version the list named, and only for the
                        // employee whose row it is: anything else goes the photo's way.
                        QList<FetchedSmallPicture> matching;
                        // Pictures the list did not ask for are dropped, so their ids go on to the
                        // full photo in smallDecoded.
                        for (const FetchedSmallPicture &picture : fetched) {
                            const bool asked = std::any_of(chunk.cbegin(), chunk.cend(), [&](const Wanted &w) {
                                return w.Id == picture.Id && w.Version == picture.Version;
                            });
                            if (asked)
                                matching << picture;
                        }
                        std::function<FetchedPhotoImage(const FetchedSmallPicture &)> decode = [size](const FetchedSmallPicture &picture) {
                            return DecodeSmallForSlot(picture, size);
                        };
                        QtConcurrent::mapped(&self->m_pool, matching, decode)
                            .then(self, [self, key, chunk, size](QFuture<FetchedPhotoImage> future) {
                                if (!self->live(key))
                                    return;
                                self->m_jobs.remove(key);
                                self->smallDecoded(chunk, future.results(), size);
                            });
                    };
                } catch (const Exception &e) {
                    const QString details = DescribeException(e);
                    return [=] {
                        if (!self->live(key))
                            return;
                        self->m_jobs.remove(key);
                        self->settle(ids);
                        StationLog::Write(QStringLiteral("Fotos nicht geladen: %1").arg(details));
                    };
                }
            },
            [this, key, ids] {
                if (!live(key))
                    return;
                m_jobs.remove(key);
                settle(ids);
            });
        // The worker's job replaces the placeholder that track inserted.
        m_jobs.insert(key, job);
    }
}

void TPhotoSupply::smallDecoded(const QList<Wanted> &wanted, const QList<FetchedPhotoImage> &pictures, const QSize &size)
{
    QSet<int> shown;
    for (const FetchedPhotoImage &picture : pictures) {
        // A null image is a picture that did not fit; its id falls through to the full photo
        // below.
        if (picture.Image.isNull())
            continue;
        keep(picture, size);
        m_inFlight.remove(picture.Id);
        ++m_brought.SmallPicture;
        shown.insert(picture.Id);
    }
    QList<int> photos;
    // Ids the server sent no picture for are fetched as photos too, and they stay in flight until
    // that fetch settles.
    for (const Wanted &w : wanted) {
        if (!shown.contains(w.Id))
            photos << w.Id;
    }
    if (!photos.isEmpty())
        fetchFromServer(photos, size);
    if (!shown.isEmpty())
        emit photosArrived();
}

void TPhotoSupply::fetchFromServer(const QList<int> &ids, const QSize &size)
{
    for (qsizetype start = 0; start < ids.size(); start += PhotosPerJob) {
        const QList<int> chunk = ids.mid(start, PhotosPerJob);
        const quint64 key = track();
        const TCancellation job = m_worker->Post(
            this,
            // Only the bytes on the worker: it fetches the next photos while these are
            // decoded on the other cores.
            [self = this, key, chunk, size](TMyConnection &connection) -> std::function<void()> {
                try {
                    // Decoding is left to m_pool, so the worker can go on to the next chunk.
                    const QList<FetchedPhoto> fetched = EmployeeQueries::FetchPhotos(connection, chunk);
                    return [=] {
                        if (!self->live(key))
                            return;
                        std::function<FetchedPhotoImage(const FetchedPhoto &)> decode = [size](const FetchedPhoto &photo) {
                            return DecodeForSlot(photo, size);
                        };
                        QtConcurrent::mapped(&self->m_pool, fetched, decode)
                            .then(self, [self, key, chunk, size](QFuture<FetchedPhotoImage> future) {
                                if (!self->live(key))
                                    return;
                                self->m_jobs.remove(key);
                                self->decoded(chunk, future.results(), size);
                            });
                    };
                } catch (const Exception &e) {
                    const QString details = DescribeException(e);
                    return [=] {
                        if (!self->live(key))
                            return;
                        self->m_jobs.remove(key);
                        self->settle(chunk);
                        StationLog::Write(QStringLiteral("Fotos nicht geladen: %1").arg(details));
                    };
                }
            },
            [this, key, chunk] {
                if (!live(key))
                    return;
                m_jobs.remove(key);
                settle(chunk);
            });
        m_jobs.insert(key, job);
    }
}

void TPhotoSupply::decoded(const QList<int> &ids, const QList<FetchedPhotoImage> &photos, const QSize &size)
{
    // Every result is kept, including a missing photo's null image, so the cache records that it
    // was looked at.
    for (const FetchedPhotoImage &photo : photos) {
        keep(photo, size);
        ++m_brought.Photo;
    }
    settle(ids);  // also those the server no longer has
    emit photosArrived();
}

// The cache entry is made on this thread. The disk write is queued on m_writer.
void TPhotoSupply::keep(const FetchedPhotoImage &photo, const QSize &size)
{
    // Kept at the size it was decoded to: another size is fetched anew.
    m_cache->Put(photo.Id, photo.Version, size, photo.Image, photo.Error, Clock::MonotonicMs(), photo.Picture);
    // Once per version of the photo: the cache remembers the failure.
    if (!photo.Error.isEmpty())
        Dialogs::Queue(Dialogs::Kind::Warning, kPhotoFailed + QStringLiteral("EJPEG: ") + photo.Error);
    // Nothing is stored if the store is closed, the picture is empty (no image) or the version
    // cannot be a file name.
    if (!m_store || !m_store->IsOpen() || photo.Picture.isEmpty() || !TPhotoStore::StorableVersion(photo.Version))
        return;
    TPhotoStore *store = m_store;
    m_writer.start([store, id = photo.Id, version = photo.Version, size, picture = photo.Picture] {
        QString error;
        // exchange returns the old flag, so only the first failing write in the process logs.
        if (!store->Write(id, version, size, picture, &error) && !g_writeFailureLogged.exchange(true))
            StationLog::Write(QStringLiteral("Fotospeicher: ein Foto kann nicht gespeichert werden (%1); die Station lädt es beim nächsten "
                                             "Start wieder vom Server. Diese Meldung kommt einmal je Lauf.")
                                  .arg(error));
    });
}

void TPhotoSupply::Forget(int id)
{
    // The cache forgets at once. The store removal waits in m_writer's queue behind any pending
    // write.
    if (m_cache)
        m_cache->Forget(id);
    if (m_store && m_store->IsOpen()) {
        TPhotoStore *store = m_store;
        // After the writes on their way, so that none brings the picture back.
        m_writer.start([store, id] { store->RemoveEmployee(id); });
    }
}

bool TPhotoSupply::WaitUntilIdle(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // This thread's events are processed so that the continuations, which are delivered to this
    // object, can run. After timeoutMs it returns false.
    while (InFlight()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
