#pragma once
// The alert mails of the stations, on a thread of their own with a database connection of
// their own: every PruefenSekunden the stations are looked at (AlertBook), and what the
// look calls for goes into an outbox that is sent in order. A mail server that is away or
// refuses keeps the outbox as it is; it is tried again at the next look and the failure is
// logged once, not at every try. The same look sends the morning summary and the weekly
// report when they are due (ScheduledReports). Nothing of it runs on the threads that
// answer pages.
//
// The open incidents and the alert mails not yet sent are kept in a state file (AlertState)
// after every look and every mail, and taken up again when the service starts.

#include "auswertung/meldungen/AlertBook.h"
#include "auswertung/meldungen/MailMessage.h"
#include "auswertung/meldungen/ScheduledReports.h"
#include "auswertung/settings/AuswertungSettings.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TMyConnection;

class StationAlerts {
public:
    using Sender = std::function<QString(const MailSettings &, const MailMessage &)>;
    // Mails kept while the server is away; the oldest go beyond this.
    static constexpr int MostWaitingMails = 1000;

    explicit StationAlerts(const AuswertungSettings &settings, Sender sender = {});
    ~StationAlerts();
    StationAlerts(const StationAlerts &) = delete;
    StationAlerts &operator=(const StationAlerts &) = delete;

    // The thread: looks at once, then every checkSeconds, until Stop.
    void Start();
    void Stop();

    // One look and one try of the outbox, on the calling thread (the thread's own work; tests).
    void RunOnce(TMyConnection &connection);
    int WaitingMails() const;
    int SentMails() const;
    int OpenIncidents() const { return m_book.OpenCount(); }

private:
    // A mail in the outbox; the last mail of a scheduled report marks the report sent.
    struct Outgoing {
        MailMessage message;
        bool alert = false;  // kept in the state file (a report is built again instead)
        QString reportKind;
        QDateTime reportPeriod;
    };

    void run();
    void look(TMyConnection &connection);
    void lookForReports(TMyConnection &connection);
    void queue(MailMessage message, const QString &what, bool alert, const QString &reportKind = {}, const QDateTime &reportPeriod = {});
    void recall();
    void keepState();
    void markSent(const QString &kind, const QDateTime &period);
    void sendWaiting();

    AuswertungSettings m_settings;
    Sender m_sender;
    AlertBook m_book;
    ScheduledReports m_reports;
    bool m_reportsFailing = false;
    qint64 m_lastLine = -1;
    bool m_lastLineChecked = false;
    bool m_failing = false;
    bool m_lookFailing = false;
    quint64 m_sequence = 0;
    QString m_statePath;
    QByteArray m_stateKept;  // as last written
    bool m_stateFailing = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::deque<Outgoing> m_outbox;
    int m_sent = 0;
    std::thread m_thread;
};
