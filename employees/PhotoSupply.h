#pragma once
// Brings the photos of listed employees into the memory cache at the size of their slot,
// the cheapest way there is: from the store on the disk when it holds the version the
// list names (a start after a restart, a page seen before), else the server's small
// picture of that version (SmallPicture: kilobytes, nothing large to decode), else the
// photo itself (no small picture, one of another version, a slot larger than the small
// picture, a photo without a version). Store reads and decoding run on all cores; the
// server's pictures are fetched in small jobs on the database worker and decoded while
// the worker fetches the next ones; what came from the server goes into the store on a
// thread of its own. A photo the cache keeps only
// compressed is decoded on the same cores, for the page shown and ahead for the pages
// beside it. The screen's thread only puts ready pictures into the cache.
//
// A job that its owner called off (CancelAll) or that the worker gave up changes nothing
// afterwards: no cache entry, no signal.

#include "employees/EmployeeRow.h"
#include "platform/Cancellation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>

class TDatabaseWorker;
class TPhotoCache;
class TPhotoStore;
struct FetchedPhotoImage;

class TPhotoSupply : public QObject {
    Q_OBJECT
public:
    // Photos fetched per job: the grid fills in steps, and a verdict never waits behind a
    // whole department's photos.
    static constexpr int PhotosPerJob = 4;
    // Small pictures per job: some 15 KB each, so half a grid in one answer.
    static constexpr int SmallPicturesPerJob = 12;

    explicit TPhotoSupply(QObject *parent = nullptr);
    // Waits for what runs on its threads (store reads and writes, decoding).
    ~TPhotoSupply() override;

    void UseServices(TDatabaseWorker *worker, TPhotoCache *cache);
    // The store on the disk; nullptr or a store that is not open: the server only.
    void UseStore(TPhotoStore *store);

    // Brings the photos of these rows that the cache lacks at this size and version, and
    // decodes those it keeps only compressed.
    void Bring(const QList<EmployeeRow> &rows, const QSize &size);
    // Decodes the photos of these rows that the cache keeps only compressed, before a
    // slot asks for them; fetches nothing.
    void DecodeAhead(const QList<EmployeeRow> &rows);
    // Photos on their way, or being decoded.
    bool InFlight() const { return !m_inFlight.isEmpty() || !m_decoding.isEmpty(); }
    // The employee is gone from the lists: their pictures go too, here and on the disk.
    void Forget(int id);
    // Calls off everything that has not arrived yet.
    void CancelAll();

    // Pictures put into the cache since this supply was made, by the way they came: the
    // benchmarks check that a station took the cheapest way there was.
    struct Origins {
        int Store = 0;         // from the store on the disk
        int SmallPicture = 0;  // the server's small picture
        int Photo = 0;         // the photo from the server, decoded here
    };
    const Origins &Brought() const { return m_brought; }

    // Blocks until nothing is in flight or timeoutMs passed, running the events that bring
    // the photos in (tests and the benchmarks; never the screens).
    bool WaitUntilIdle(int timeoutMs);

signals:
    // Photos are in the cache now (decoded, or remembered as broken).
    void photosArrived();

private:
    struct Wanted {
        int Id = 0;
        QString Version;
    };
    void readStored(const QList<Wanted> &wanted, const QSize &size);
    // From the server: the small picture where it may do, else the photo.
    void fetchRemote(const QList<Wanted> &wanted, const QSize &size);
    void fetchSmall(const QList<Wanted> &wanted, const QSize &size);
    void smallDecoded(const QList<Wanted> &wanted, const QList<FetchedPhotoImage> &pictures, const QSize &size);
    void fetchFromServer(const QList<int> &ids, const QSize &size);
    void decoded(const QList<int> &ids, const QList<FetchedPhotoImage> &photos, const QSize &size);
    void keep(const FetchedPhotoImage &photo, const QSize &size);
    void settle(const QList<int> &ids);
    void decodeKept(const QList<int> &ids, bool ahead);
    quint64 track();
    bool live(quint64 key) const { return m_jobs.contains(key); }

    TDatabaseWorker *m_worker = nullptr;
    TPhotoCache *m_cache = nullptr;
    TPhotoStore *m_store = nullptr;
    QSet<int> m_inFlight;
    Origins m_brought;
    QHash<int, bool> m_decoding;           // employee -> only ahead (no slot has asked yet)
    QHash<quint64, TCancellation> m_jobs;  // not answered yet
    quint64 m_nextJob = 1;
    QThreadPool m_pool;    // store reads and decoding, on all cores
    QThreadPool m_writer;  // store writes, one after the other
};
