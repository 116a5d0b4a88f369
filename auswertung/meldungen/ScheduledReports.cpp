/*
 * Combines what was sent (m_state, read from the state file) with what this run has already handed
 * out (the *Queued fields) to decide which reports Due builds. Due takes the later of the two as
 * the last one, so a batch whose mails still wait is not built again. The owner calls Sent once a
 * batch's last mail is out; Sent moves the state forward and writes the file. MorningMails and
 * WeeklyMail are static: they build mails from the database and leave the state alone.
 */
#include "auswertung/meldungen/ScheduledReports.h"

#include "auswertung/exports/AuswertungExport.h"
#include "auswertung/meldungen/MorningSummary.h"
#include "auswertung/meldungen/ReportSchedule.h"
#include "auswertung/queries/AuswertungQueries.h"
#include "auswertung/queries/TodayOverview.h"
#include "platform/Convert.h"

#include <QDebug>

#include <algorithm>

namespace {

// An invalid date counts as never, so the other one wins; with both invalid, the invalid b comes
// back.
QDate later(const QDate &a, const QDate &b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return std::max(a, b);
}

}  // namespace

ScheduledReports::ScheduledReports(const AuswertungSettings &settings) : m_settings(settings)
{
    QString problem;
    // A state that cannot be read leaves m_state empty, so a report already sent may be built once
    // more.
    m_state = ReportState::Read(settings.mail.stateFile, &problem);
    if (!problem.isEmpty())
        qWarning().noquote() << "Meldungen: Zustandsdatei" << problem
                             << "– die Morgenzusammenfassung und der Wochenbericht können ein weiteres Mal verschickt werden.";
}

QList<ReportBatch> ScheduledReports::Due(TMyConnection &connection, const QDateTime &now)
{
    QList<ReportBatch> batches;
    const MailSettings &mail = m_settings.mail;
    // Validity() is taken from the settings on each call.
    const ValidityRules validity = m_settings.Validity();
    // With shifts the summary follows the shift starts instead of the time of day.
    const bool morning =
        !validity.HasShifts() && ReportSchedule::MorningDue(mail.morning, now, later(m_state.morningSent, m_morningQueued));
    // This is the later of the shift queued in this run and the shift stored as sent; an invalid
    // queued value falls back to the stored one.
    const QDateTime lastShift =
        m_shiftQueued.isValid() && (!m_state.shiftSent.isValid() || m_shiftQueued > m_state.shiftSent) ? m_shiftQueued : m_state.shiftSent;
    // ShiftDue returns invalid without shifts, and morning needs no shifts, so a single Due builds
    // at most one of the two summaries.
    const QDateTime shift = mail.morning.Enabled()
                                ? ReportSchedule::ShiftDue(validity, mail.morning, mail.afterShiftStartMinutes, now, lastShift)
                                : QDateTime();
    // The weekly report is decided independently of the morning or shift summary, so one call can
    // return two batches.
    const bool weekly = ReportSchedule::WeeklyDue(mail.weekly, now, later(m_state.weekSent, m_weekQueued));
    // All are built before any counts as handed out: a failed read keeps them due.
    if (morning)
        batches << ReportBatch{QStringLiteral("Morgen"), now.date().startOfDay(), MorningMails(connection, m_settings, now)};
    if (shift.isValid())
        batches << ReportBatch{QStringLiteral("Schicht"), shift, MorningMails(connection, m_settings, now, shift)};
    if (weekly)
        batches << ReportBatch{QStringLiteral("Woche"), WeekStart(now.date()).startOfDay(), {WeeklyMail(connection, m_settings, now)}};
    // An exception from a builder above leaves Due before this point, so nothing is marked as
    // queued.
    if (morning)
        m_morningQueued = now.date();
    if (shift.isValid())
        m_shiftQueued = shift;
    if (weekly)
        m_weekQueued = WeekStart(now.date());
    return batches;
}

// Each kind only moves forward: an older period leaves the stored value as it is. An unknown kind
// changes nothing, but the file is still written.
QString ScheduledReports::Sent(const QString &kind, const QDateTime &period)
{
    if (kind == QLatin1String("Morgen"))
        m_state.morningSent = later(m_state.morningSent, period.date());
    else if (kind == QLatin1String("Woche"))
        m_state.weekSent = later(m_state.weekSent, period.date());
    else if (kind == QLatin1String("Schicht") && (!m_state.shiftSent.isValid() || period > m_state.shiftSent))
        m_state.shiftSent = period;
    return m_state.Write(m_settings.mail.stateFile);
}

QList<MailMessage> ScheduledReports::MorningMails(TMyConnection &connection, const AuswertungSettings &settings, const QDateTime &now,
                                                  const QDateTime &shiftBegin)
{
    AuswertungQueries queries(connection);
    const ValidityRules validity = settings.Validity();
    // The kinds of absences are read only when some recipient may read them.
    const AbsenceKind kind = settings.mail.absenceKindReaders.isEmpty() ? AbsenceKind::Hidden : AbsenceKind::Shown;
    QList<TodayEmployee> employees = TodayOverview::Load(queries, validity, now, kind);
    if (shiftBegin.isValid()) {
        // Only the departments whose shift began then.
        employees.removeIf([&](const TodayEmployee &e) { return validity.For(e.abteilung).PeriodOf(now).Begin != shiftBegin; });
    }
    const QMap<QString, DepartmentContact> contacts = queries.DepartmentContacts();
    const auto mayReadKinds = [&](const QStringList &to) { return settings.mail.MayReadAbsenceKinds(to); };
    QList<MailMessage> mails;
    // Departments without their own contact go to the recipients configured for "Morgen", which
    // act as the coordinator.
    for (const SummaryMail &summary : MorningSummary::Build(employees, contacts, settings.mail.RecipientsFor(QStringLiteral("Morgen")), now,
                                                            validity, mayReadKinds, shiftBegin)) {
        // Only recipients, subject and body are carried over; the summary's open count is not.
        MailMessage message;
        message.to = summary.to;
        message.subject = summary.subject;
        message.body = summary.body;
        mails << message;
    }
    return mails;
}

MailMessage ScheduledReports::WeeklyMail(TMyConnection &connection, const AuswertungSettings &settings, const QDateTime &now)
{
    // The last ReportWeeks whole weeks, up to the Sunday before the report's week.
    const QDate bis = WeekStart(now.date()).addDays(-1);
    // With now in week W, bis is the Sunday ending W-1 and von is the Monday of W-12. That spans
    // exactly ReportWeeks = 12 whole weeks.
    const QDate von = WeekStart(bis).addDays(-7 * (ReportWeeks - 1));
    AuswertungQueries queries(connection);
    const QStringList to = settings.mail.RecipientsFor(QStringLiteral("Woche"));
    // The absence kinds appear in the figures only when every one of the weekly recipients may
    // read them.
    const AbsenceKind kind = settings.mail.MayReadAbsenceKinds(to) ? AbsenceKind::Shown : AbsenceKind::Hidden;
    const AuswertungFigures figures = AuswertungFigures::Load(queries, von, bis, QString(), 7, bis, kind);

    MailMessage message;
    message.to = to;
    message.subject = QStringLiteral("Schwellwacht: Wochenbericht %1").arg(WeekLabel(WeekStart(bis)));
    // The last entry of each per-week list is shown as the week of bis. An empty list shows 0.
    const QList<int> &failed = figures.weeks.failedPerWeek;
    const QList<int> &verdicts = figures.weeks.verdictsPerWeek;
    // The first arg call fills %1 to %3, including both uses of %2. Each later single arg fills
    // the lowest remaining placeholder, from %4 up to %9.
    message.body = QStringLiteral(
                       "Die Zahlen der Auswertung vom %1 bis %2 hängen als CSV-Datei an.\n\n"
                       "%3: %4 Urteile, davon %5 nicht bestanden.\n"
                       "%6 Wochen: %7 Urteile, davon %8 nicht bestanden.\n"
                       "Ohne bestandene Prüfung in den letzten 7 Tagen (bis %2): %9 gelistete Mitarbeiter.\n\n"
                       "-- \nSchwellwacht-Auswertung\n")
                       .arg(DateToStr(von), DateToStr(bis), WeekLabel(WeekStart(bis)))
                       .arg(verdicts.isEmpty() ? 0 : verdicts.last())
                       .arg(failed.isEmpty() ? 0 : failed.last())
                       .arg(ReportWeeks)
                       .arg(figures.Verdicts())
                       .arg(figures.Failed())
                       .arg(figures.without.size());
    int year = 0;
    // weekNumber gives the ISO week and sets year to that week's ISO year, which can differ from
    // the calendar year near New Year. The file name therefore pairs them consistently; week 3
    // becomes "KW03".
    const int week = WeekStart(bis).weekNumber(&year);
    message.attachments << MailAttachment{QStringLiteral("Auswertung-%1-KW%2.csv").arg(year).arg(week, 2, 10, QLatin1Char('0')),
                                          QByteArrayLiteral("text/csv; charset=UTF-8"), AuswertungExport::Csv(figures)};
    return message;
}
