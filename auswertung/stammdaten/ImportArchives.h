#pragma once
// The photo archives of the HR import, uploaded on their own before the CSV file and kept
// on disk (SpooledBody) until the preview takes them. An archive belongs to the session
// whose form token it came with; each session keeps one at most (a new upload replaces
// it), none is kept longer than KeepMs, and all together stay below maxBytes on disk (the
// oldest go first).

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

class SpooledBody;

struct UploadedArchive {
    QByteArray id;
    QString fileName;  // as the browser named it; only ever shown
    std::shared_ptr<SpooledBody> body;
    int photos = 0;  // entries of the archive
    qint64 made = 0;
};

class ImportArchives {
public:
    static constexpr qint64 KeepMs = 60LL * 60 * 1000;
    static constexpr qint64 DefaultMaxBytes = 8LL * 1024 * 1024 * 1024;

    explicit ImportArchives(qint64 maxBytes = DefaultMaxBytes) : m_maxBytes(maxBytes) {}

    // Keeps the archive for the session; its id, which the CSV form sends along.
    QByteArray Keep(const QByteArray &formToken, UploadedArchive archive, qint64 nowMs);
    // The session's archive of that id, or null; it stays kept (the file may be read again).
    std::shared_ptr<const UploadedArchive> Find(const QByteArray &formToken, const QByteArray &id, qint64 nowMs);
    void Drop(const QByteArray &formToken);
    int Count() const;

private:
    void expire(qint64 nowMs);

    const qint64 m_maxBytes;
    mutable std::mutex m_mutex;
    QHash<QByteArray, std::shared_ptr<const UploadedArchive>> m_archives;  // by the session's form token
};
