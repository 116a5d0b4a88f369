#include "kiosk/logic/OutageMonitor.h"

#include <algorithm>

void TOutageMonitor::Failed(const QString &message, const QDateTime &now, const QString &cause)
{
    m_cause = cause;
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
    m_cause.clear();
}

QString TOutageMonitor::StatusText(const QDateTime &now) const
{
    if (!m_down)
        return QString();
    // German only: the driver's own words go to the station's log.
    const QString cause = m_cause.isEmpty() ? QStringLiteral("Keine Verbindung zur Datenbank") : m_cause;
    const qint64 left = now.secsTo(m_nextTry);
    if (left <= 0)
        return cause + QStringLiteral(" – neuer Versuch läuft.");
    return cause + QStringLiteral(" – neuer Versuch in %1 s.").arg(left);
}
