#pragma once
// The previews of the HR import, kept in the service until the user confirms or drops
// them. A preview belongs to the session whose form token it was made with, and only
// that session can confirm it, once: what is written is exactly what was shown. Each
// session has one preview at most; an old one goes when a new one is made, when it was
// confirmed, or after KeepMs. The store holds at most maxBytes (photos mostly): the
// oldest previews go first.

#include "auswertung/stammdaten/HrImport.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <mutex>

class ImportPreviews {
public:
    static constexpr qint64 KeepMs = 30LL * 60 * 1000;
    static constexpr qint64 DefaultMaxBytes = 256LL * 1024 * 1024;

    explicit ImportPreviews(qint64 maxBytes = DefaultMaxBytes) : m_maxBytes(maxBytes) {}

    // Keeps the plan for the session; the preview's number that the confirming form sends.
    QByteArray Keep(const QByteArray &formToken, std::shared_ptr<const ImportPlan> plan, qint64 nowMs);
    // The plan when the session has a preview of that number, removed from the store;
    // null when it has none, another or an expired one.
    std::shared_ptr<const ImportPlan> Take(const QByteArray &formToken, const QByteArray &previewId, qint64 nowMs);
    // The same without removing it (the preview's pictures).
    std::shared_ptr<const ImportPlan> Find(const QByteArray &formToken, const QByteArray &previewId, qint64 nowMs);
    // Lets previews older than KeepMs go (called on every request, so that memory comes
    // back even when nobody imports again).
    void Expire(qint64 nowMs);
    int Count() const;

private:
    struct Preview {
        QByteArray id;
        std::shared_ptr<const ImportPlan> plan;
        qint64 made = 0;
        qint64 bytes = 0;
    };
    void expire(qint64 nowMs);

    const qint64 m_maxBytes;
    mutable std::mutex m_mutex;
    QHash<QByteArray, Preview> m_previews;  // by the session's form token
};
