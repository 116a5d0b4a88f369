#pragma once
// The slot-sized pictures of the employees kept on the disk between runs, so that a start
// shows every photo whose version has not changed without fetching a byte of it. Kept per
// employee, slot size and photo version (the server's MD5 of the photo), one file each,
// in a folder of the user who runs the station (XDG cache on Linux, LocalAppData on
// Windows): photos are personal data, so the folder and its files are the owner's only,
// and a folder that belongs to another user is not used.
//
// Files are replaced atomically (platform/DurableFile) and carry a checksum: a file that
// a crash, a full disk or anybody else damaged is refused on reading, deleted, and the
// photo fetched anew. The folder is bounded in bytes; beyond the bound the pictures not
// used for the longest time go (the order survives restarts in the files' times).
//
// One station at a time: the folder's lock file is held while the store is open, and a
// second station of the same user works without the store rather than share it.
//
// Safe to use from several threads: reads run in parallel, writes one after the other.

#include "platform/FileLock.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class TPhotoStore {
public:
    static constexpr qint64 DefaultLimitBytes = 200LL * 1024 * 1024;

    // The store folder of the user running this program.
    static QString DefaultFolder();
    // Versions are written into file names: only what the server's versions look like
    // (letters and digits) is stored; anything else is simply not kept.
    static bool StorableVersion(const QString &version);

    TPhotoStore(QString folder, qint64 limitBytes);
    ~TPhotoStore();
    TPhotoStore(const TPhotoStore &) = delete;
    TPhotoStore &operator=(const TPhotoStore &) = delete;

    // Takes the folder's lock and lists what it holds; drops files beyond the bound and
    // what an interrupted write left. False (with Error() in German) when another station
    // holds the folder, it belongs to another user or cannot be made.
    bool Open();
    bool IsOpen() const { return m_lock != nullptr; }
    const QString &Error() const { return m_error; }
    const QString &Folder() const { return m_folder; }

    enum class ReadResult { Found, Missing, Damaged };
    // The stored picture of the employee at this version and size. A damaged file is
    // deleted (Damaged).
    ReadResult Read(int id, const QString &version, const QSize &size, QByteArray *picture);
    // Stores the picture, replacing every other version of the employee at this size,
    // then drops the longest unused pictures beyond the bound. False (with the reason)
    // when the disk refused; the store stays as it was.
    bool Write(int id, const QString &version, const QSize &size, const QByteArray &picture, QString *error = nullptr);
    // Drops a picture that could not be used after all (it did not decode).
    void Remove(int id, const QSize &size);
    // Drops every picture of the employee (gone from the lists).
    void RemoveEmployee(int id);

    int Count() const;
    qint64 Bytes() const;
    qint64 LimitBytes() const { return m_limitBytes; }
    // The file that holds this picture (tests damage it).
    QString FilePath(int id, const QString &version, const QSize &size) const;

private:
    struct Key {
        int Id = 0;
        int Width = 0;
        int Height = 0;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.Id, key.Width, key.Height); }
    struct Item {
        QString Version;
        qint64 Bytes = 0;
        quint64 LastUse = 0;
    };

    QString fileName(const Key &key, const QString &version) const;
    void forgetLocked(const Key &key);
    void evictLocked(const Key &keep);

    QString m_folder;
    qint64 m_limitBytes;
    QString m_error;
    std::unique_ptr<TFileLock> m_lock;

    mutable QMutex m_mutex;  // the index
    QHash<Key, Item> m_items;
    qint64 m_bytes = 0;
    quint64 m_useCounter = 0;
    QMutex m_writeMutex;  // one write at a time (the durable write's temporary file)
};
