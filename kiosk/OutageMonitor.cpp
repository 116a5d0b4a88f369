/*
 * Tracks a database outage with a growing retry delay. Failed sets the next try, Succeeded resets
 * the monitor, and StatusText counts down the seconds left, never below 0.
 */
#include "kiosk/OutageMonitor.h"

#include <algorithm>

void TOutageMonitor::Failed(const QString &message, const QDateTime &now)
{
    // Repeated failures give delays of 5, 10, 20, 40, 60, 60 … seconds.
    m_retrySeconds = m_down ? std::min(60, m_retrySeconds * 2) : 5;
    m_down = true;
    m_message = message;
    m_nextTry = now.addSecs(m_retrySeconds);
}

void TOutageMonitor::Succeeded()
{
    m_down = false;
    m_retrySeconds = 0;
    m_message.clear();
}

QString TOutageMonitor::StatusText(const QDateTime &now) const
{
    if (!m_down)
        return QString();
    const qint64 left = std::max<qint64>(0, now.secsTo(m_nextTry));
    return QStringLiteral("Keine Verbindung zur Datenbank – neuer Versuch in %1 s.\n%2").arg(left).arg(m_message);
}
