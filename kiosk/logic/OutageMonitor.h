#pragma once
// Keeps the main screen calm while the database cannot be reached: the outage is
// reported once as a status text, reloads are skipped until the next retry, and the
// retry interval grows (5, 10, 20, 40, 60, 60 ... seconds) until the server answers.

#include <QDateTime>
#include <QString>

class TOutageMonitor {
public:
    // True when a reload may be tried now.
    bool MayTry(const QDateTime &now) const { return !m_down || now >= m_nextTry; }
    bool IsDown() const { return m_down; }

    // A reload failed with this message at the given moment. cause, when given, is what
    // the status line names instead of "Keine Verbindung zur Datenbank" (an encrypted
    // connection refused, and why: only a person can mend that).
    void Failed(const QString &message, const QDateTime &now, const QString &cause = QString());
    // A reload went through: the server answers again.
    void Succeeded();

    int RetrySeconds() const { return m_retrySeconds; }
    const QDateTime &NextTry() const { return m_nextTry; }
    // The German status text to show while the server is down; empty otherwise.
    QString StatusText(const QDateTime &now) const;

private:
    bool m_down = false;
    int m_retrySeconds = 0;
    QDateTime m_nextTry;
    QString m_message;
    QString m_cause;
};
