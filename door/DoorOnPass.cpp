/*
 * Decides after a badge whether the door opens at once or the person is measured. Ask answers
 * measure straight away or has the database worker read the person's entry facts and EntryCheck
 * judge them; an unknown person, a refusal, an error or a worker that gives up all end in measure.
 */
#include "door/DoorOnPass.h"

#include "db/DatabaseWorker.h"
#include "employees/EntryCheck.h"
#include "employees/EntryFactsQuery.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/StationLog.h"

#include <QCoreApplication>

TDoorOnPass::TDoorOnPass(TDatabaseWorker *worker, QObject *parent) : QObject(parent), m_worker(worker) {}

void TDoorOnPass::Configure(bool on, const ValidityRules &rules)
{
    m_on = on;
    m_rules = rules;
}

void TDoorOnPass::Ask(int mitarbeiterId)
{
    // Measures without asking when the setting is off, there is no worker, or a verdict of this
    // station is not yet written; without SetVerdictsWritten that last check is skipped.
    if (!m_on || !m_worker || (m_verdictsWritten && !m_verdictsWritten())) {
        emit measure(mitarbeiterId);
        return;
    }
    // A copy, so a Configure meanwhile does not change a decision under way.
    const ValidityRules rules = m_rules;
    m_worker->Post(
        this,
        [self = this, mitarbeiterId, rules](TMyConnection &connection) -> std::function<void()> {
            try {
                const std::optional<PersonEntryFacts> person = EmployeeQueries::ReadEntryFacts(connection, mitarbeiterId);
                if (!person)
                    return [=] { emit self->measure(mitarbeiterId); };
                // The moment of the decision is the station's, as for the frames.
                const EntryCheck check = EntryCheck::Of(person->Facts, rules.For(person->Abteilung), Clock::Now());
                if (!check.Allowed)
                    return [=] { emit self->measure(mitarbeiterId); };
                return [=] { emit self->opens(mitarbeiterId, check.ValidUntil, EntryCheck::Key(check.Why)); };
            } catch (const Exception &e) {
                const QString details = DescribeException(e);
                return [=] {
                    StationLog::Write(QStringLiteral("Gültigkeit nicht geprüft, es wird gemessen: %1").arg(details));
                    emit self->measure(mitarbeiterId);
                };
            }
        },
        [this, mitarbeiterId] {
            StationLog::Write(QStringLiteral("Gültigkeit nicht geprüft (die Datenbank antwortet nicht), es wird gemessen."));
            emit measure(mitarbeiterId);
        });
}

QString TDoorOnPass::Notice(const QDateTime &validUntil, const QDateTime &now)
{
    // E.g. valid until 14:00 with now at 09:30 is 4.5 hours away, shown as "14:00"; 30 hours away
    // adds the date.
    const QDateTime until = validUntil.toLocalTime();
    // The next time the clock shows it is clear enough; beyond a day the date tells which.
    const QString when =
        now.secsTo(until) < 24 * 3600 ? until.toString(QStringLiteral("hh:mm")) : until.toString(QStringLiteral("dd.MM. hh:mm"));
    // In the site's language: nobody is measured, so no person's language is spoken.
    return QCoreApplication::translate("TDoorOnPass", "Gültig bis %1 – Tür offen").arg(when);
}
