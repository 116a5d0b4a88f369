/*
 * Keeps compressed slot pictures on disk as one file per employee, slot width and height, and
 * version, with an in-memory index guarded by m_mutex. Open must succeed first: it takes the
 * folder lock, deletes unfinished and unparsable files, rebuilds the index from file names ordered
 * by modification time, and trims the folder to the byte bound. Read checks the index, then
 * verifies the file's header and checksum, and deletes a file that fails. Write replaces the file
 * durably under m_writeMutex, then updates the index, deletes the other version's file and evicts
 * the longest unused pictures.
 */
#include "employees/PhotoStore.h"

#include "platform/DurableFile.h"
#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// First line of every file; a later format gets another, and old files are then refused
// like damaged ones (and fetched anew).
const QByteArray kMagic = QByteArrayLiteral("SWFOTO1\n");
const QString kSuffix = QStringLiteral(".foto");
// What platform/DurableFile leaves of a write that did not finish.
const QString kUnfinished = QStringLiteral(".neu");

// Hex of SHA-256 gives 64 ASCII characters, so it can be compared byte for byte with the header
// field that checkedPicture reads back.
QByteArray checksum(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The header is the magic, then one line of six space-separated fields: id, width, height,
// version, picture length and checksum. Write passes only storable versions, which hold no space,
// so the line splits back into exactly six fields. For example, id 42, slot 120x160, version ab12
// and 3000 bytes give the line "42 120 160 ab12 3000 <hex>" followed by the picture.
QByteArray header(int id, const QSize &size, const QString &version, const QByteArray &picture)
{
    return kMagic + QByteArray::number(id) + ' ' + QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()) + ' '
           + version.toLatin1() + ' ' + QByteArray::number(picture.size()) + ' ' + checksum(picture) + '\n';
}

// The picture of a file, when the file is whole and holds exactly this key.
std::optional<QByteArray> checkedPicture(const QByteArray &file, int id, const QSize &size, const QString &version)
{
    if (!file.startsWith(kMagic))
        return std::nullopt;
    // The search starts at kMagic.size() because the magic ends with its own newline, which must
    // not be taken as the end of the field line.
    const qsizetype end = file.indexOf('\n', kMagic.size());
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = file.mid(kMagic.size(), end - kMagic.size()).split(' ');
    // A line with a missing field or an extra space is refused like any other damage.
    if (fields.size() != 6)
        return std::nullopt;
    bool ok = true;
    // ok only ever turns false, so the single check after all four numbers covers every parse.
    const auto number = [&ok](const QByteArray &text) {
        bool good = false;
        const qint64 value = text.toLongLong(&good);
        ok = ok && good;
        return value;
    };
    const qint64 fileId = number(fields[0]), width = number(fields[1]), height = number(fields[2]), length = number(fields[4]);
    // A file renamed to another employee, size or version fails here, even when its checksum is
    // right.
    if (!ok || fileId != id || width != size.width() || height != size.height() || fields[3] != version.toLatin1())
        return std::nullopt;
    const QByteArray picture = file.mid(end + 1);
    // The length check catches a cut-off tail or appended bytes, and the checksum catches changed
    // content.
    if (picture.size() != length || checksum(picture) != fields[5])
        return std::nullopt;
    return picture;
}

bool ownedByThisUser(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return true;  // LocalAppData is the user's own
#else
    // On other systems the folder must belong to the effective user id of this process.
    return QFileInfo(folder).ownerId() == uint(geteuid());
#endif
}

}  // namespace

QString TPhotoStore::DefaultFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath(QStringLiteral("Teststation Personenerdung/Fotos"));
}

bool TPhotoStore::StorableVersion(const QString &version)
{
    // Only 1 to 64 letters or digits are allowed, so a version can never add a path separator, the
    // underscore between name fields or the space between header fields. An empty version is
    // refused.
    static const QRegularExpression allowed(QStringLiteral("^[0-9A-Za-z]{1,64}$"));
    return allowed.match(version).hasMatch();
}

// Nothing touches the disk until Open.
TPhotoStore::TPhotoStore(QString folder, qint64 limitBytes) : m_folder(std::move(folder)), m_limitBytes(limitBytes) {}

TPhotoStore::~TPhotoStore() = default;

QString TPhotoStore::fileName(const Key &key, const QString &version) const
{
    // For example, id 42 at 120x160 with version ab12 gives "42_120x160_ab12.foto", which is the
    // form the pattern in Open parses back.
    return QStringLiteral("%1_%2x%3_%4").arg(key.Id).arg(key.Width).arg(key.Height).arg(version) + kSuffix;
}

QString TPhotoStore::FilePath(int id, const QString &version, const QSize &size) const
{
    return QDir(m_folder).filePath(fileName(Key{id, size.width(), size.height()}, version));
}

bool TPhotoStore::Open()
{
    // A second Open keeps the lock and the index that are already there.
    if (IsOpen())
        return true;
    m_error.clear();
    // A bound of zero or less leaves IsOpen false, so Read answers Missing and Write refuses.
    if (m_limitBytes <= 0) {
        m_error = QStringLiteral("Der Fotospeicher ist ausgeschaltet.");
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(m_folder);
        return false;
    }
    if (!ownedByThisUser(m_folder)) {
        m_error = QStringLiteral("Der Ordner %1 gehört einem anderen Benutzer; die Station speichert dort keine Fotos.").arg(m_folder);
        return false;
    }
    // The result is not checked; the rights are set on the folder only.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The lock stays local until the scan has finished. Only then does it move into m_lock, so
    // IsOpen turns true with a complete index. If TryLock fails, the lock is destroyed on return.
    auto lock = std::make_unique<TFileLock>(QDir(m_folder).filePath(QStringLiteral("Sperre")));
    // A timeout of zero means Open never waits. An empty Error() is read as another holder; any
    // other text is reported as it is.
    if (!lock->TryLock(0)) {
        m_error = lock->Error().isEmpty()
                      ? QStringLiteral("Der Fotospeicher %1 wird schon von einer anderen Station benutzt.").arg(m_folder)
                      : QStringLiteral("Der Fotospeicher %1 kann nicht gesperrt werden: %2").arg(m_folder, lock->Error());
        return false;
    }

    // The pattern mirrors fileName. At most 9 digits for the id and 5 for each side keep toInt
    // within int range.
    static const QRegularExpression name(QStringLiteral("^(\\d{1,9})_(\\d{1,5})x(\\d{1,5})_([0-9A-Za-z]{1,64})\\.foto$"));
    struct Found {
        Key key;
        QString version;
        qint64 bytes;
        QDateTime modified;
        QString path;
    };
    std::vector<Found> found;
    const QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        // These are leftovers of a durable write that did not finish.
        if (file.fileName().endsWith(kSuffix + kUnfinished)) {
            QFile::remove(file.absoluteFilePath());
            continue;
        }
        // This skips the lock file and anything else that is not a picture file.
        if (!file.fileName().endsWith(kSuffix))
            continue;  // not ours
        const QRegularExpressionMatch m = name.match(file.fileName());
        if (!m.hasMatch()) {
            QFile::remove(file.absoluteFilePath());
            continue;
        }
        found.push_back(Found{Key{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()}, m.captured(4), file.size(),
                              file.lastModified(), file.absoluteFilePath()});
    }
    // Oldest use first, so that the use counter continues the order of earlier runs.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.modified < b.modified; });

    QMutexLocker locker(&m_mutex);
    m_items.clear();
    m_bytes = 0;
    // found is sorted oldest first, so a second file for the same key is the newer one. The older
    // file is deleted and its bytes are taken back out of m_bytes. Each entry gets the next
    // counter value in file-time order, so the oldest file gets the smallest LastUse.
    for (const Found &f : found) {
        // Two versions of one picture: a replacement that ended before the old file went.
        // The newer stays.
        if (const auto it = m_items.constFind(f.key); it != m_items.cend()) {
            QFile::remove(QDir(m_folder).filePath(fileName(f.key, it->Version)));
            forgetLocked(f.key);
        }
        m_items.insert(f.key, Item{f.version, f.bytes, ++m_useCounter});
        m_bytes += f.bytes;
    }
    m_lock = std::move(lock);
    // Key{} matches no picture that Write makes (Write refuses id 0), so any entry may be evicted
    // until the total fits.
    evictLocked(Key{});
    return true;
}

TPhotoStore::ReadResult TPhotoStore::Read(int id, const QString &version, const QSize &size, QByteArray *picture)
{
    if (!IsOpen())
        return ReadResult::Missing;
    const Key key{id, size.width(), size.height()};
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_items.constFind(key);
        // Only the index lookup holds the mutex. The file is read outside it, so several reads can
        // run at once.
        if (it == m_items.cend() || it->Version != version)
            return ReadResult::Missing;
    }
    const QString path = QDir(m_folder).filePath(fileName(key, version));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Gone behind the station's back, or replaced by another version a moment ago.
        QMutexLocker locker(&m_mutex);
        // The entry is forgotten only if it still names this version, so a Write that replaced it
        // meanwhile keeps its entry.
        if (const auto it = m_items.constFind(key); it != m_items.cend() && it->Version == version)
            forgetLocked(key);
        return ReadResult::Missing;
    }
    const QByteArray content = file.readAll();
    const std::optional<QByteArray> checked = checkedPicture(content, id, size, version);
    if (!checked) {
        // The file is closed before it is deleted.
        file.close();
        QFile::remove(path);
        QMutexLocker locker(&m_mutex);
        if (const auto it = m_items.constFind(key); it != m_items.cend() && it->Version == version)
            forgetLocked(key);
        return ReadResult::Damaged;
    }
    // The order of use survives a restart in the file's time.
    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    {
        QMutexLocker locker(&m_mutex);
        // find tolerates an entry that was removed while the file was read.
        if (const auto it = m_items.find(key); it != m_items.end())
            it->LastUse = ++m_useCounter;
    }
    // A null picture pointer only asks whether a good file exists.
    if (picture)
        *picture = *checked;
    return ReadResult::Found;
}

bool TPhotoStore::Write(int id, const QString &version, const QSize &size, const QByteArray &picture, QString *error)
{
    // In these cases error is left untouched.
    if (!IsOpen() || !StorableVersion(version) || id <= 0 || size.isEmpty())
        return false;
    const Key key{id, size.width(), size.height()};
    // The header bytes count toward the bound as well.
    const QByteArray content = header(id, size, version, picture) + picture;
    // Only writes wait for each other. m_mutex is not held during the disk write, so reads go on
    // meanwhile.
    QMutexLocker writing(&m_writeMutex);
    try {
        DurableFile::Replace(QDir(m_folder).filePath(fileName(key, version)), content);
    } catch (const Exception &e) {
        if (error)
            *error = e.Message();
        // The index and any file of another version stay as they were.
        return false;
    }
    QMutexLocker locker(&m_mutex);
    // For the same version the file has already been replaced. In either case the old entry is
    // forgotten so that its bytes are subtracted before the new ones are added.
    if (const auto it = m_items.constFind(key); it != m_items.cend()) {
        if (it->Version != version)
            QFile::remove(QDir(m_folder).filePath(fileName(key, it->Version)));
        forgetLocked(key);
    }
    m_items.insert(key, Item{version, content.size(), ++m_useCounter});
    m_bytes += content.size();
    evictLocked(key);
    return true;
}

void TPhotoStore::Remove(int id, const QSize &size)
{
    const Key key{id, size.width(), size.height()};
    QMutexLocker locker(&m_mutex);
    if (const auto it = m_items.constFind(key); it != m_items.cend()) {
        // Whatever version the index names is deleted, whichever it is.
        QFile::remove(QDir(m_folder).filePath(fileName(key, it->Version)));
        forgetLocked(key);
    }
}

void TPhotoStore::RemoveEmployee(int id)
{
    QMutexLocker locker(&m_mutex);
    QList<Key> keys;
    // Keys are collected first because forgetLocked erases from the hash, which would invalidate
    // this iteration.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.key().Id == id)
            keys << it.key();
    }
    for (const Key &key : keys) {
        QFile::remove(QDir(m_folder).filePath(fileName(key, m_items.value(key).Version)));
        forgetLocked(key);
    }
}

int TPhotoStore::Count() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_items.size());
}

qint64 TPhotoStore::Bytes() const
{
    QMutexLocker locker(&m_mutex);
    return m_bytes;
}

// The caller must hold m_mutex. Only the index and the byte total change here; the caller deletes
// the file.
void TPhotoStore::forgetLocked(const Key &key)
{
    const auto it = m_items.find(key);
    if (it == m_items.end())
        return;
    m_bytes -= it->Bytes;
    m_items.erase(it);
}

// Each round scans the whole index for the smallest LastUse. For example, with a bound of 100, A
// (use 1, 60 bytes), B (use 2, 50 bytes) and the kept C (use 3, 30 bytes) total 140. A goes, which
// leaves 80, and the loop stops.
void TPhotoStore::evictLocked(const Key &keep)
{
    // The picture just written stays, even when it alone is beyond the bound.
    while (m_bytes > m_limitBytes && !m_items.isEmpty()) {
        auto oldest = m_items.end();
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (!(it.key() == keep) && (oldest == m_items.end() || it->LastUse < oldest->LastUse))
                oldest = it;
        }
        // Only the kept picture is left, so the total may stay above the bound.
        if (oldest == m_items.end())
            return;
        QFile::remove(QDir(m_folder).filePath(fileName(oldest.key(), oldest->Version)));
        m_bytes -= oldest->Bytes;
        m_items.erase(oldest);
    }
}
