/*
 * Runs the alert loop on its own thread. Each round reads new station lines and tester checks into
 * the AlertBook, queues the resulting mails and any due reports, then sends the outbox in order.
 * The outbox and the counters are shared with Stop, WaitingMails and SentMails under m_mutex. The
 * book, the last line read and the waiting alert mails are saved to a state file beside the report
 * state. Report mails are not saved there, since ScheduledReports builds them again after a
 * restart.
 */
#include "auswertung/meldungen/StationAlerts.h"

#include "auswertung/meldungen/AlertState.h"
#include "auswertung/meldungen/SmtpSender.h"
#include "auswertung/queries/ReaderConnection.h"
#include "auswertung/queries/StationQueries.h"
#include "auswertung/queries/TesterChecks.h"
#include "db/MyConnection.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QDebug>
#include <QUuid>

// Without a sender given, mails go out through SmtpSender::Send.
StationAlerts::StationAlerts(const AuswertungSettings &settings, Sender sender)
    : m_settings(settings),
      m_sender(sender ? std::move(sender) : Sender(&SmtpSender::Send)),
      m_reports(settings),
      m_statePath(AlertState::PathBeside(settings.mail.stateFile))
{
    recall();
}

// A state that loads without problem but has an empty book counts as a first start, and nothing is
// taken over from it.
void StationAlerts::recall()
{
    QString problem;
    const AlertState state = AlertState::Load(m_statePath, &problem);
    if (problem.isEmpty() && state.book.isEmpty())
        return;  // the first start: nothing open yet
    // A complaint from the book's Recall is used only when Load itself had no problem.
    if (const QString unusable = m_book.Recall(state.book); problem.isEmpty() && !unusable.isEmpty())
        problem = QStringLiteral("%1: %2").arg(m_statePath, unusable);
    if (!problem.isEmpty()) {
        // Worst case: an incident still open is mailed once more; none is lost.
        qWarning().noquote() << "Meldungen: Zustandsdatei" << problem << "– noch offene Störungen werden ein weiteres Mal gemeldet.";
        // The book may have been filled partly by Recall; resetting it starts clean.
        m_book = AlertBook();
        return;
    }
    m_lastLine = state.lastLine;
    for (const MailMessage &mail : state.waiting)
        m_outbox.push_back(Outgoing{mail, true, {}, {}});
    // Remembering the loaded bytes lets keepState skip rewriting a state that has not changed.
    m_stateKept = state.Bytes();
    if (m_book.OpenCount() > 0 || !m_outbox.empty())
        qInfo().noquote() << "Meldungen:" << m_book.OpenCount() << "offene Störungen und" << m_outbox.size() << "wartende Mails aus"
                          << m_statePath << "übernommen.";
}

void StationAlerts::keepState()
{
    // Without a state path, nothing is written.
    if (m_statePath.isEmpty())
        return;  // no state file given (only the tests drive it so): kept in memory
    AlertState state;
    state.book = m_book.Memory();
    state.lastLine = m_lastLine;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only alert mails are saved; the outbox is read under the lock because other threads read
        // it too.
        for (const Outgoing &o : m_outbox) {
            if (o.alert)
                state.waiting << o.message;
        }
    }
    const QByteArray bytes = state.Bytes();
    if (bytes == m_stateKept)
        return;
    if (const QString error = AlertState::Write(m_statePath, bytes); !error.isEmpty()) {
        // The warning comes once per failing streak; m_stateKept stays old, so the next call tries
        // again.
        if (!m_stateFailing)
            qWarning().noquote() << "Meldungen: offene Störungen nicht gespeichert –" << error
                                 << "– nach einem Neustart kann eine Meldung ein zweites Mal kommen.";
        m_stateFailing = true;
        return;
    }
    if (m_stateFailing)
        qWarning().noquote() << "Meldungen: die offenen Störungen sind wieder gespeichert.";
    m_stateFailing = false;
    m_stateKept = bytes;
}

StationAlerts::~StationAlerts()
{
    Stop();
}

void StationAlerts::Start()
{
    // A second Start while the thread runs does nothing.
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void StationAlerts::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_stop is set under the lock so the wait predicate in run sees it. The notify cuts the
        // wait short. The join can still last as long as a send in progress.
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
    ReaderConnection::Configure(m_settings, connection);
    // The lock is dropped around RunOnce, so Stop and the counters are not blocked by database or
    // SMTP work.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        RunOnce(connection);
        lock.lock();
        // The predicate makes the wait return at once when m_stop is already set, and it ignores
        // spurious wake-ups.
        m_wake.wait_for(lock, std::chrono::seconds(m_settings.mail.checkSeconds), [this] { return m_stop; });
    }
}

void StationAlerts::RunOnce(TMyConnection &connection)
{
    // Alerts and reports are queued before sending, so mails of this round go out in this round.
    look(connection);
    lookForReports(connection);
    sendWaiting();
}

void StationAlerts::look(TMyConnection &connection)
{
    try {
        // What was written before the service first started is history, not news. A history
        // that is shorter than the one remembered is another (the database was made anew).
        if (m_lastLine < 0 || !m_lastLineChecked) {
            const qint64 newest = StationQueries::NewestId(connection);
            if (m_lastLine < 0 || newest < m_lastLine)
                m_lastLine = newest;
            m_lastLineChecked = true;
        }
        // Everything is read before the book changes: a read that fails half way must not
        // leave incidents counted as open whose mails were never queued.
        const QList<StationInfo> stations = StationQueries::Stations(connection);
        // At most 10000 lines are read per round; m_lastLine moves to the last one read, and the
        // rest come next round.
        const QList<StationEvent> lines = StationQueries::LinesAfter(connection, m_lastLine, 10000);
        const auto testers = TesterChecks::Latest(connection);
        if (!lines.isEmpty())
            m_lastLine = lines.last().id;
        QList<AlertMail> mails = m_book.Look(stations, lines, m_settings.stations);
        mails += m_book.LookAtTesterChecks(testers);
        if (m_lookFailing)
            qWarning().noquote() << "Meldungen: die Stationen sind wieder lesbar.";
        m_lookFailing = false;

        for (const AlertMail &mail : mails) {
            MailMessage message;
            message.to = m_settings.mail.RecipientsFor(mail.kind);
            message.subject = mail.subject;
            message.body = mail.body;
            queue(message, mail.kind, true);
        }
        // Saved right after queuing, so a restart before sending still has the new alert mails.
        keepState();
    } catch (const Exception &e) {
        // The database is away: the next look tries again; the outbox goes out meanwhile.
        if (!m_lookFailing)
            qWarning().noquote() << "Meldungen: Stationen nicht lesbar –" << DescribeException(e);
        m_lookFailing = true;
    }
}

void StationAlerts::lookForReports(TMyConnection &connection)
{
    try {
        for (const ReportBatch &batch : m_reports.Due(connection, Clock::Now())) {
            // A report with no mails counts as sent straight away, so it is not built again.
            if (batch.mails.isEmpty()) {
                markSent(batch.kind, batch.period);
                continue;
            }
            for (int i = 0; i < batch.mails.size(); ++i) {
                // Only the last mail carries the kind and period. Because the outbox is sent in
                // order and stops at the first failure, the report is marked sent only after all
                // its mails went out.
                const bool last = i == batch.mails.size() - 1;
                queue(batch.mails.at(i), batch.kind, false, last ? batch.kind : QString(), last ? batch.period : QDateTime());
            }
        }
        if (m_reportsFailing)
            qWarning().noquote() << "Meldungen: die Berichte sind wieder lesbar.";
        m_reportsFailing = false;
    } catch (const Exception &e) {
        // Still due: the next look builds it again.
        if (!m_reportsFailing)
            qWarning().noquote() << "Meldungen: Bericht nicht lesbar –" << DescribeException(e);
        m_reportsFailing = true;
    }
}

void StationAlerts::queue(MailMessage message, const QString &what, bool alert, const QString &reportKind, const QDateTime &reportPeriod)
{
    message.from = m_settings.mail.sender;
    message.date = Clock::Now();
    // A fresh UUID plus a per-run counter gives each mail its own message id.
    message.id = QStringLiteral("schwellwacht-%1-%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)).arg(++m_sequence);
    if (message.to.isEmpty()) {
        qWarning().noquote() << "Meldungen: kein Empfänger für" << what << "–" << message.subject;
        // A report with no recipients is marked sent, so it is not rebuilt every round.
        if (!reportKind.isEmpty())
            markSent(reportKind, reportPeriod);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outbox.push_back(Outgoing{message, alert, reportKind, reportPeriod});
    // Past MostWaitingMails, the oldest waiting mails are dropped.
    while (int(m_outbox.size()) > MostWaitingMails)
        m_outbox.pop_front();
}

void StationAlerts::markSent(const QString &kind, const QDateTime &period)
{
    if (const QString error = m_reports.Sent(kind, period); !error.isEmpty())
        qWarning().noquote() << "Meldungen:" << error;
}

// The front mail is copied and sent without the lock. It is popped only after success, so a
// failure keeps it first for the next round. Stop is checked before each mail.
void StationAlerts::sendWaiting()
{
    for (;;) {
        Outgoing next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_outbox.empty() || m_stop)
                return;
            next = m_outbox.front();
        }
        const QString error = m_sender(m_settings.mail, next.message);
        if (!error.isEmpty()) {
            if (!m_failing)
                qWarning().noquote() << "Meldungen:" << error << "– wird bei der nächsten Prüfung wiederholt.";
            m_failing = true;
            return;
        }
        if (m_failing)
            qWarning().noquote() << "Meldungen: der Mailserver nimmt wieder an.";
        m_failing = false;
        // The report is marked before the mail leaves the outbox.
        if (!next.reportKind.isEmpty())
            markSent(next.reportKind, next.reportPeriod);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_outbox.pop_front();
            ++m_sent;
        }
        // Saving after an alert mail leaves removes it from the state file, so it is not sent
        // again after a restart.
        if (next.alert)
            keepState();
    }
}
