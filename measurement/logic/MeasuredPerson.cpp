/*
 * Carries one measurement's person through a serial counter. Begin bumps the serial, takes the
 * last load's row or marks the person as waiting, and judges that row at once. Answered drops
 * answers that are stale or that come after a problem, then sorts the server's reply into an
 * Answer for the screen. Problem texts are built from the kind, id and stored row only when asked.
 */
#include "measurement/logic/MeasuredPerson.h"

quint64 TMeasuredPerson::Begin(int id, const std::optional<EmployeeRow> &fromLastLoad)
{
    // Any answer still in flight for the previous measurement now fails the serial check in
    // Answered: Begin returns 3, so an answer carrying 2 is Ignored.
    ++m_serial;
    m_id = id;
    m_person = fromLastLoad;
    m_waiting = !m_person;
    // A row from the load is judged before the server answers, so a listed person without a login
    // name is a problem from the start and later answers are ignored.
    m_problem = m_person ? KindOf(*m_person) : ProblemKind::None;
    return m_serial;
}

TMeasuredPerson::Answer TMeasuredPerson::Answered(quint64 serial, bool answered, const std::optional<EmployeeRow> &row)
{
    if (serial != m_serial || m_problem != ProblemKind::None)
        return Answer::Ignored;
    if (!answered) {
        // The server is away: a person from the last load is measured all the same (the
        // verdict waits in the journal); nobody the station has not seen is.
        if (!m_waiting)
            return Answer::Unchanged;
        m_problem = ProblemKind::Unreachable;
        return Answer::Problem;
    }
    if (!row) {
        m_problem = ProblemKind::NotFoundOnce;
        return Answer::Problem;
    }
    // The faulty row still replaces m_person, so the NoLoginname text can name the person from the
    // server's answer.
    if (const ProblemKind problem = KindOf(*row); problem != ProblemKind::None) {
        m_person = row;
        m_problem = problem;
        return Answer::Problem;
    }
    // Both values are taken before m_person is overwritten, because IsGuest reads m_person.
    const bool wasWaiting = m_waiting;
    const bool guestBefore = IsGuest();
    m_person = row;
    m_waiting = false;
    // Example: the load's login "Gast1" is answered with "Meier", so guestBefore is true and
    // IsGuest() is false, giving ShownAnew.
    if (wasWaiting || guestBefore != IsGuest())
        return Answer::ShownAnew;
    // For a guest the answer yields Unchanged even when the row's names differ.
    return IsGuest() ? Answer::Unchanged : Answer::Refreshed;
}

QString TMeasuredPerson::Problem() const
{
    return TextOf(m_problem, m_id, m_person);
}

bool TMeasuredPerson::IsGuestLogin(const QString &loginname)
{
    return loginname.startsWith(QLatin1String("Gast"));
}

QString TMeasuredPerson::ProblemOf(const EmployeeRow &row)
{
    return TextOf(KindOf(row), row.Id, row);
}

TMeasuredPerson::ProblemKind TMeasuredPerson::KindOf(const EmployeeRow &row)
{
    if (!row.FoundOnce())
        return ProblemKind::NotFoundOnce;
    if (row.Loginname.isEmpty())
        return ProblemKind::NoLoginname;
    return ProblemKind::None;
}

QString TMeasuredPerson::TextOf(ProblemKind kind, int id, const std::optional<EmployeeRow> &row)
{
    switch (kind) {
        case ProblemKind::None:
            return QString();
        case ProblemKind::Unreachable:
            return tr("Die Datenbank ist nicht erreichbar, der Eintrag %1 kann nicht geladen werden.").arg(id);
        case ProblemKind::NotFoundOnce:
            return tr("Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.").arg(id);
        case ProblemKind::NoLoginname:
            // Without a row both names are empty.
            return tr("Für %1 %2 ist kein Anmeldename eingetragen.").arg(row ? row->Vorname : QString(), row ? row->Nachname : QString());
    }
    return QString();
}
