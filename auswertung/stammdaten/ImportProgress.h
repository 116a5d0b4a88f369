#pragma once
// How far the HR import of a session has come (reading, preparing the photos, comparing,
// saving), for the page that waits for its answer and asks every half second. The page
// names its job with an id of its own, sent with the form; the figures belong to the
// session whose form token sent it, and nobody else reads them.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

struct ImportStep {
    QString text;  // German, e.g. "Fotos vorbereiten"
    qint64 done = 0;
    qint64 total = 0;  // 0: not countable
    bool finished = false;
};

// Where a running import reports its step (from any thread).
using ImportStepSink = std::function<void(const QString &text, qint64 done, qint64 total)>;

class ImportProgress {
public:
    static constexpr qint64 KeepMs = 10LL * 60 * 1000;
    static constexpr int MaxIdLength = 64;

    // The sink for the job; one that does nothing when the id is not usable.
    ImportStepSink Sink(const QByteArray &formToken, const QString &id);
    void Finish(const QByteArray &formToken, const QString &id);
    std::optional<ImportStep> Read(const QByteArray &formToken, const QString &id);

    static bool UsableId(const QString &id);

private:
    struct Entry {
        ImportStep step;
        qint64 updated = 0;
    };
    void expire(qint64 now);
    static qint64 nowMs();  // monotonic

    std::mutex m_mutex;
    QHash<QByteArray, Entry> m_jobs;  // by form token + id
};
