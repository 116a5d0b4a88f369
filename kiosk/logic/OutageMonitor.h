#pragma once
// Keeps the main screen calm while the database cannot be reached: the outage is
// reported once as a status text, reloads are skipped until the next retry, and the
// retry interval grows (5, 10, 20, 40, 60, 60 ... seconds) until the server answers.
//
// Every moment here is the monotonic clock's (Clock::MonotonicMs): a wall clock set back
// or forward during an outage (a time server that answers again, a person at the clock)
// neither holds the next try off for hours nor shows a countdown of thousands of seconds.

#include <QString>
#include <QtGlobal>

class TOutageMonitor {
public:
    // True when a reload may be tried now.
    bool MayTry(qint64 nowMs) const { return !m_down || nowMs >= m_nextTryMs; }
    bool IsDown() const { return m_down; }

    // A reload failed with this message at the given moment. cause, when given, is what
    // the status line names instead of "Keine Verbindung zur Datenbank" (an encrypted
    // connection refused, and why: only a person can mend that).
    void Failed(const QString &message, qint64 nowMs, const QString &cause = QString());
    // A reload went through: the server answers again.
    void Succeeded();

    int RetrySeconds() const { return m_retrySeconds; }
    qint64 NextTryMs() const { return m_nextTryMs; }
    // The German status text to show while the server is down; empty otherwise.
    QString StatusText(qint64 nowMs) const;

private:
    bool m_down = false;
    int m_retrySeconds = 0;
    qint64 m_nextTryMs = 0;
    QString m_message;
    QString m_cause;
};
