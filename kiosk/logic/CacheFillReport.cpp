/*
 * Builds the cache log line from the figures and decides on each call whether it is due. Unchanged
 * figures are never written again, and a change waits out the minute unless a cache has just
 * become full.
 */
#include "kiosk/logic/CacheFillReport.h"

namespace {

qint64 kb(qint64 bytes)
{
    return bytes / 1024;
}

bool nearBound(qint64 bytes, qint64 limit)
{
    // Nine tenths in integers, without a division. With a limit of 1000 bytes, 899 bytes gives
    // 8990 < 9000 (not full) and 900 gives 9000 (full). A limit of zero or below is never full.
    return limit > 0 && bytes * 10 >= limit * 9;
}

}  // namespace

bool CacheFill::DecodedFull() const
{
    return nearBound(DecodedBytes, DecodedLimitBytes);
}

bool CacheFill::StoreFull() const
{
    return StoreInUse && nearBound(StoreBytes, StoreLimitBytes);
}

QString CacheFill::LogLine() const
{
    const QString full = QStringLiteral(", voll");
    QString line = QStringLiteral("Zwischenspeicher: Fotos im Speicher %1 (gepackt %2 KB, entpackt %3 von %4 KB%5)")
                       .arg(Photos)
                       .arg(kb(PackedBytes))
                       .arg(kb(DecodedBytes))
                       .arg(kb(DecodedLimitBytes))
                       .arg(DecodedFull() ? full : QString());
    if (StoreInUse)
        line += QStringLiteral("; Fotospeicher auf der Platte %1 Dateien (%2 von %3 KB%4)")
                    .arg(StoreFiles)
                    .arg(kb(StoreBytes))
                    .arg(kb(StoreLimitBytes))
                    .arg(StoreFull() ? full : QString());
    return line + QLatin1Char('.');
}

QString TCacheFillReport::Next(const CacheFill &fill, qint64 nowMs)
{
    const QString line = fill.LogLine();
    if (line == m_last)
        return QString();
    // Only the step into full counts: a cache that stays full does not get past the minute again.
    const bool becameFull = (fill.DecodedFull() && !m_decodedFull) || (fill.StoreFull() && !m_storeFull);
    // The first line is written whatever the time.
    if (m_written && !becameFull && nowMs - m_lastAtMs < EveryMs)
        return QString();
    m_last = line;
    m_lastAtMs = nowMs;
    m_written = true;
    m_decodedFull = fill.DecodedFull();
    m_storeFull = fill.StoreFull();
    return line;
}
