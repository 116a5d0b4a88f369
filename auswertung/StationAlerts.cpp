#include "auswertung/StationAlerts.h"

#include "auswertung/AuswertungService.h"
#include "auswertung/SmtpSender.h"
#include "auswertung/StationQueries.h"
#include "auswertung/TesterChecks.h"
#include "db/MyConnection.h"
#include "platform/Exceptions.h"

#include <QDebug>
#include <QUuid>

StationAlerts::StationAlerts(const AuswertungSettings &settings, Sender sender)
    : m_settings(settings), m_sender(sender ? std::move(sender) : Sender(&SmtpSender::Send))
{
}

StationAlerts::~StationAlerts()
{
    Stop();
}

void StationAlerts::Start()
{
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void StationAlerts::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int StationAlerts::WaitingMails() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_outbox.size());
}

int StationAlerts::SentMails() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

void StationAlerts::run()
{
    TMyConnection connection;
    AuswertungService::ConfigureReader(m_settings, connection);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        RunOnce(connection);
        lock.lock();
        m_wake.wait_for(lock, std::chrono::seconds(m_settings.mail.checkSeconds), [this] { return m_stop; });
    }
}

void StationAlerts::RunOnce(TMyConnection &connection)
{
    look(connection);
    sendWaiting();
}

void StationAlerts::look(TMyConnection &connection)
{
    try {
        // What was written before the service started is history, not news.
        if (m_lastLine < 0)
            m_lastLine = StationQueries::NewestId(connection);
        const QList<StationInfo> stations = StationQueries::Stations(connection);
        const QList<StationEvent> lines = StationQueries::LinesAfter(connection, m_lastLine, 10000);
        if (!lines.isEmpty())
            m_lastLine = lines.last().id;
        QList<AlertMail> mails = m_book.Look(stations, lines, m_settings.stations);
        mails += m_book.LookAtTesterChecks(TesterChecks::Latest(connection));
        if (m_lookFailing)
            qWarning().noquote() << "Meldungen: die Stationen sind wieder lesbar.";
        m_lookFailing = false;

        std::lock_guard<std::mutex> lock(m_mutex);
        for (const AlertMail &mail : mails) {
            MailMessage message;
            message.from = m_settings.mail.sender;
            message.to = m_settings.mail.RecipientsFor(mail.kind);
            message.subject = mail.subject;
            message.body = mail.body;
            message.date = QDateTime::currentDateTime();
            message.id = QStringLiteral("schwellwacht-%1-%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)).arg(++m_sequence);
            if (message.to.isEmpty()) {
                qWarning().noquote() << "Meldungen: kein Empfänger für" << mail.kind << "–" << mail.subject;
                continue;
            }
            m_outbox.push_back(message);
        }
        while (int(m_outbox.size()) > MostWaitingMails)
            m_outbox.pop_front();
    } catch (const Exception &e) {
        // The database is away: the next look tries again; the outbox goes out meanwhile.
        if (!m_lookFailing)
            qWarning().noquote() << "Meldungen: Stationen nicht lesbar –" << DescribeException(e);
        m_lookFailing = true;
    }
}

void StationAlerts::sendWaiting()
{
    for (;;) {
        MailMessage next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_outbox.empty() || m_stop)
                return;
            next = m_outbox.front();
        }
        const QString error = m_sender(m_settings.mail, next);
        if (!error.isEmpty()) {
            if (!m_failing)
                qWarning().noquote() << "Meldungen:" << error << "– wird bei der nächsten Prüfung wiederholt.";
            m_failing = true;
            return;
        }
        if (m_failing)
            qWarning().noquote() << "Meldungen: der Mailserver nimmt wieder an.";
        m_failing = false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outbox.pop_front();
        ++m_sent;
    }
}
