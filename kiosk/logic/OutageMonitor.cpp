#include "kiosk/logic/OutageMonitor.h"

#include <algorithm>

void TOutageMonitor::Failed(const QString &message, qint64 nowMs, const QString &cause)
{
    m_cause = cause;
    m_retrySeconds = m_down ? std::min(60, m_retrySeconds * 2) : 5;
    m_down = true;
    m_message = message;
    m_nextTryMs = nowMs + qint64(m_retrySeconds) * 1000;
}

void TOutageMonitor::Succeeded()
{
    m_down = false;
    m_retrySeconds = 0;
    m_message.clear();
    m_cause.clear();
}

QString TOutageMonitor::StatusText(qint64 nowMs) const
{
    if (!m_down)
        return QString();
    // German only: the driver's own words go to the station's log. Whole seconds, rounded
    // up: "in 0 s" would be a try that has begun.
    const QString cause = m_cause.isEmpty() ? QStringLiteral("Keine Verbindung zur Datenbank") : m_cause;
    const qint64 left = (m_nextTryMs - nowMs + 999) / 1000;
    if (left <= 0)
        return cause + QStringLiteral(" – neuer Versuch läuft.");
    return cause + QStringLiteral(" – neuer Versuch in %1 s.").arg(left);
}
