#pragma once
// The keys in force, held in memory so that a request is checked without the database:
// known key, not revoked, not expired, from an allowed address, with the route's scope,
// and within its rate (a bucket per key: perMinute a minute, bursts of up to a tenth of
// a minute's worth). Read again from the database when older than FreshMs (on the thread
// of a request that has a connection) and at once after a key was made or revoked here; a
// key revoked through another instance of the service stops working within FreshMs.
// Shared by all threads of the service under a lock.

#include "auswertung/api/ApiKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

class TMyConnection;

struct KeyCheck {
    enum class Outcome { Ok, Unknown, Revoked, Expired, Address, Scope, Limited };
    Outcome outcome = Outcome::Unknown;
    int id = 0;
    QString name;               // of the key, when known
    int retryAfterSeconds = 0;  // Limited: when the next request is taken
};

class ApiKeyring {
public:
    static constexpr qint64 FreshMs = 10'000;

    bool NeedsRefresh(qint64 nowMs) const;
    // Reads the keys again; raises EMyError (the keys held stay).
    void Refresh(TMyConnection &connection, qint64 nowMs);
    void Replace(const QList<ApiKey> &keys, qint64 nowMs);
    // The next request with a connection reads the keys again.
    void Invalidate();

    KeyCheck Check(const QByteArray &secret, const QString &address, ApiScope scope, const QDateTime &now, qint64 nowMs);
    // Whether the key is one in force (known, not revoked, not expired): nothing counted,
    // nothing marked as used. For choosing a body limit before the body is read.
    bool InForce(const QByteArray &secret, const QDateTime &now) const;
    // Whether the keys were ever read (a service whose database was always away knows none).
    bool Loaded() const;

    // When each key was last used since the service started (wall time; invalid: never).
    QDateTime LastUsed(int id) const;

private:
    struct Bucket {
        double tokens = 0;
        qint64 atMs = 0;
    };
    bool take(const ApiKey &key, qint64 nowMs, int &retryAfterSeconds);

    mutable std::mutex m_mutex;
    QHash<QByteArray, ApiKey> m_byDigest;  // keys in force and revoked ones
    QHash<int, Bucket> m_buckets;
    QHash<int, QDateTime> m_lastUsed;
    qint64 m_readAtMs = 0;
    bool m_loaded = false;
    bool m_invalid = true;
};
