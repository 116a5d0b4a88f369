#include "auswertung/api/ApiKeyring.h"

#include "auswertung/api/ApiKeyStore.h"

#include <algorithm>
#include <cmath>

bool ApiKeyring::NeedsRefresh(qint64 nowMs) const
{
    std::lock_guard lock(m_mutex);
    return m_invalid || nowMs - m_readAtMs >= FreshMs;
}

void ApiKeyring::Refresh(TMyConnection &connection, qint64 nowMs)
{
    Replace(ApiKeyStore::All(connection), nowMs);
}

void ApiKeyring::Replace(const QList<ApiKey> &keys, qint64 nowMs)
{
    QHash<QByteArray, ApiKey> byDigest;
    for (const ApiKey &key : keys)
        byDigest.insert(key.digest, key);
    std::lock_guard lock(m_mutex);
    m_byDigest = std::move(byDigest);
    m_readAtMs = nowMs;
    m_loaded = true;
    m_invalid = false;
}

void ApiKeyring::Invalidate()
{
    std::lock_guard lock(m_mutex);
    m_invalid = true;
}

bool ApiKeyring::Loaded() const
{
    std::lock_guard lock(m_mutex);
    return m_loaded;
}

QDateTime ApiKeyring::LastUsed(int id) const
{
    std::lock_guard lock(m_mutex);
    return m_lastUsed.value(id);
}

bool ApiKeyring::take(const ApiKey &key, qint64 nowMs, int &retryAfterSeconds)
{
    const double perMs = double(std::max(1, key.perMinute)) / 60'000.0;
    const double capacity = std::max(1.0, double(key.perMinute) / 10.0);
    auto found = m_buckets.find(key.id);
    if (found == m_buckets.end())
        found = m_buckets.insert(key.id, Bucket{capacity, nowMs});
    Bucket &bucket = *found;
    bucket.tokens = std::min(capacity, bucket.tokens + double(nowMs - bucket.atMs) * perMs);
    bucket.atMs = nowMs;
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return true;
    }
    retryAfterSeconds = std::max(1, int(std::ceil((1.0 - bucket.tokens) / perMs / 1000.0)));
    return false;
}

bool ApiKeyring::InForce(const QByteArray &secret, const QDateTime &now) const
{
    const QByteArray digest = ApiKeySecret::Digest(secret);
    std::lock_guard lock(m_mutex);
    const auto found = m_byDigest.constFind(digest);
    return found != m_byDigest.constEnd() && !found->Revoked() && !found->Expired(now);
}

KeyCheck ApiKeyring::Check(const QByteArray &secret, const QString &address, ApiScope scope, const QDateTime &now, qint64 nowMs)
{
    KeyCheck check;
    const QByteArray digest = ApiKeySecret::Digest(secret);
    std::lock_guard lock(m_mutex);
    const auto found = m_byDigest.constFind(digest);
    if (found == m_byDigest.constEnd())
        return check;
    const ApiKey &key = *found;
    check.id = key.id;
    check.name = key.name;
    using Outcome = KeyCheck::Outcome;
    if (key.Revoked())
        check.outcome = Outcome::Revoked;
    else if (key.Expired(now))
        check.outcome = Outcome::Expired;
    else if (!key.addresses.Empty() && !key.addresses.Contains(address))
        check.outcome = Outcome::Address;
    else if (!key.Allows(scope))
        check.outcome = Outcome::Scope;
    else if (!take(key, nowMs, check.retryAfterSeconds))
        check.outcome = Outcome::Limited;
    else
        check.outcome = Outcome::Ok;
    if (check.outcome == Outcome::Ok)
        m_lastUsed.insert(key.id, now);
    return check;
}
