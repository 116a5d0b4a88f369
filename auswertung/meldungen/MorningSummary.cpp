/*
 * Builds the morning or shift summary mails from TodayOverview. Departments whose contact has a
 * plain address are grouped by that address, ignoring case, and each address gets one mail listing
 * all its departments. The departments left over go into one mail to the coordinator. describe
 * writes a department's section and counts those still open; compose wraps the sections in subject
 * and body and adds up the counts. mayReadKinds decides, per mail, whether kinds of absence are
 * shown.
 */
#include "auswertung/meldungen/MorningSummary.h"

#include "auswertung/queries/TodayOverview.h"
#include "auswertung/settings/MailSettings.h"
#include "platform/Convert.h"

namespace MorningSummary {
namespace {

struct Section {
    QString text;
    int open = 0;
};

Section describe(const DepartmentToday &department, const DepartmentContact *contact, bool withKinds)
{
    Section s;
    // Those who failed and those not tested count as open; absent people are listed but not
    // counted.
    s.open = department.failedOnly + department.notTested;
    QString heading = department.name.isEmpty() ? QStringLiteral("(ohne Abteilung)") : department.name;
    if (contact && !contact->verantwortlich.isEmpty())
        heading += QStringLiteral(" (verantwortlich: %1)").arg(contact->verantwortlich);
    const QString absentNote = department.absent > 0 ? QStringLiteral(", %1 abwesend").arg(department.absent) : QString();
    // Three headings: nobody to check, all passed, or for example "3 von 12 noch nicht bestanden".
    if (department.total() == 0)
        s.text = QStringLiteral("%1: niemand zu prüfen%2.\n").arg(heading, absentNote);
    else if (s.open == 0)
        s.text = QStringLiteral("%1: alle %2 haben bestanden%3.\n").arg(heading).arg(department.total()).arg(absentNote);
    else
        s.text = QStringLiteral("%1: %2 von %3 noch nicht bestanden%4\n").arg(heading).arg(s.open).arg(department.total()).arg(absentNote);
    for (const TodayEntry &entry : department.entries) {
        // Passed entries are left out; every other state gets one line.
        if (entry.state == TodayState::Passed)
            continue;
        const TodayEmployee &e = entry.employee;
        const QString name = e.vorname.isEmpty() ? e.nachname : e.nachname + QStringLiteral(", ") + e.vorname;
        // The kind of absence is passed on only when the recipients may read it; otherwise an
        // empty kind is passed.
        const QString state = entry.state == TodayState::Absent ? AbsenceText(withKinds ? e.abwesend : QString(), e.abwesendBis)
                                                                : TodayStateText(entry.state);
        s.text += QStringLiteral("  - %1 – %2\n").arg(name, state);
    }
    return s;
}

SummaryMail compose(const QStringList &to, const QList<Section> &sections, const QDateTime &now, const QDateTime &shiftBegin)
{
    SummaryMail mail;
    mail.to = to;
    // The sum across the mail's sections, for example 2 + 3 = 5 in the subject.
    for (const Section &s : sections)
        mail.open += s.open;
    // A valid shift beginning makes a shift summary with date and time; otherwise it is a morning
    // summary for today's date.
    const QString what =
        shiftBegin.isValid()
            ? QStringLiteral("Schichtübersicht %1 %2").arg(DateToStr(shiftBegin.date()), shiftBegin.toString(QStringLiteral("hh:mm")))
            : QStringLiteral("Morgenübersicht %1").arg(DateToStr(now.date()));
    mail.subject = mail.open == 0 ? QStringLiteral("Schwellwacht: %1 – alle haben bestanden").arg(what)
                                  : QStringLiteral("Schwellwacht: %1 – %2 noch nicht bestanden").arg(what).arg(mail.open);
    const QString when = shiftBegin.isValid() ? QStringLiteral("in der Schicht seit %1").arg(shiftBegin.toString(QStringLiteral("hh:mm")))
                                              : QStringLiteral("heute");
    mail.body = QStringLiteral(
                    "Stand %1: wer von den gelisteten Mitarbeitern %2 noch nicht bestanden hat. "
                    "Als abwesend Eingetragene zählen nicht mit; sie stehen am Ende ihrer Abteilung.\n\n")
                    .arg(DateTimeToStr(now), when);
    for (const Section &s : sections)
        mail.body += s.text + QLatin1Char('\n');
    mail.body += QStringLiteral("-- \nSchwellwacht-Auswertung\n");
    return mail;
}

}  // namespace

QList<SummaryMail> Build(const QList<TodayEmployee> &employees, const QMap<QString, DepartmentContact> &contacts,
                         const QStringList &coordinator, const QDateTime &now, const ValidityRules &validity,
                         const std::function<bool(const QStringList &to)> &mayReadKinds, const QDateTime &shiftBegin)
{
    const TodayOverview overview = TodayOverview::Build(employees, now, validity);

    // Recipient (lower case) -> address as written and the departments, in department order.
    QMap<QString, QPair<QString, QList<QPair<const DepartmentToday *, const DepartmentContact *>>>> responsible;
    QList<const DepartmentToday *> rest;
    for (const DepartmentToday &department : overview.departments) {
        const auto contact = contacts.constFind(department.name);
        // A contact whose address is not plain is treated like a department without a contact.
        const bool addressed = contact != contacts.constEnd() && MailSettings::PlainAddress(contact->email);
        if (!addressed) {
            rest << &department;
            continue;
        }
        auto &entry = responsible[contact->email.toLower()];
        if (entry.first.isEmpty())
            entry.first = contact->email;
        // Pointers into overview and contacts, which both outlive the loops below.
        entry.second << qMakePair(&department, &*contact);
    }

    QList<SummaryMail> mails;
    for (const auto &entry : responsible) {
        // Asked separately for each recipient, with only that recipient's address.
        const bool withKinds = mayReadKinds({entry.first});
        QList<Section> sections;
        for (const auto &[department, contact] : entry.second)
            sections << describe(*department, contact, withKinds);
        mails << compose({entry.first}, sections, now, shiftBegin);
    }
    // When every department has a recipient, no coordinator mail is built.
    if (!rest.isEmpty()) {
        const bool withKinds = mayReadKinds(coordinator);
        QList<Section> sections;
        for (const DepartmentToday *department : rest)
            sections << describe(*department, nullptr, withKinds);
        mails << compose(coordinator, sections, now, shiftBegin);
    }
    return mails;
}

}  // namespace MorningSummary
