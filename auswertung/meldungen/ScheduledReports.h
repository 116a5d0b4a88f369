#pragma once
// The morning summary (where shifts are set: one per shift start) and the weekly report:
// when each is due (ReportSchedule), what goes
// out (MorningSummary; the Auswertung figures as CSV), and what was sent (ReportState).
// A report counts as sent once its last mail went out; until then it is not built again in
// this run, and after a restart it is built again, so a mail server that is away loses
// nothing and a restart after the sending sends nothing twice.

#include "auswertung/meldungen/MailMessage.h"
#include "auswertung/meldungen/ReportState.h"
#include "auswertung/settings/AuswertungSettings.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TMyConnection;

struct ReportBatch {
    QString kind;      // "Morgen", "Schicht" or "Woche"
    QDateTime period;  // the day (morning summary), the shift's start or the week's Monday (weekly report)
    QList<MailMessage> mails;
};

class ScheduledReports {
public:
    static constexpr int ReportWeeks = 12;

    explicit ScheduledReports(const AuswertungSettings &settings);

    // The reports due at now, built from the database (throws its EMyError; the next call
    // tries again). Each is handed out once per run, unless Sent never follows.
    QList<ReportBatch> Due(TMyConnection &connection, const QDateTime &now);
    // The batch went out: remembered in the state file. Empty or the German reason the
    // file could not be written (the batch still counts as sent in this run).
    QString Sent(const QString &kind, const QDateTime &period);

    // shiftBegin: the summary of the departments whose shift began then; invalid: of the day.
    static QList<MailMessage> MorningMails(TMyConnection &connection, const AuswertungSettings &settings, const QDateTime &now,
                                           const QDateTime &shiftBegin = QDateTime());
    static MailMessage WeeklyMail(TMyConnection &connection, const AuswertungSettings &settings, const QDateTime &now);

private:
    AuswertungSettings m_settings;
    ReportState m_state;
    QDate m_morningQueued;
    QDate m_weekQueued;
    QDateTime m_shiftQueued;
};
