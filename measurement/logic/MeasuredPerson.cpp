#include "measurement/logic/MeasuredPerson.h"

quint64 TMeasuredPerson::Begin(int id, const std::optional<EmployeeRow> &fromLastLoad)
{
    ++m_serial;
    m_id = id;
    m_person = fromLastLoad;
    m_waiting = !m_person;
    m_problem = m_person ? ProblemOf(*m_person) : QString();
    return m_serial;
}

TMeasuredPerson::Answer TMeasuredPerson::Answered(quint64 serial, bool answered, const std::optional<EmployeeRow> &row)
{
    if (serial != m_serial || !m_problem.isEmpty())
        return Answer::Ignored;
    if (!answered) {
        // The server is away: a person from the last load is measured all the same (the
        // verdict waits in the journal); nobody the station has not seen is.
        if (!m_waiting)
            return Answer::Unchanged;
        m_problem = QStringLiteral("Die Datenbank ist nicht erreichbar, der Eintrag %1 kann nicht geladen werden.").arg(m_id);
        return Answer::Problem;
    }
    if (!row) {
        m_problem = QStringLiteral("Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.").arg(m_id);
        return Answer::Problem;
    }
    const QString problem = ProblemOf(*row);
    if (!problem.isEmpty()) {
        m_person = row;
        m_problem = problem;
        return Answer::Problem;
    }
    const bool wasWaiting = m_waiting;
    const bool guestBefore = IsGuest();
    m_person = row;
    m_waiting = false;
    if (wasWaiting || guestBefore != IsGuest())
        return Answer::ShownAnew;
    return IsGuest() ? Answer::Unchanged : Answer::Refreshed;
}

bool TMeasuredPerson::IsGuestLogin(const QString &loginname)
{
    return loginname.startsWith(QLatin1String("Gast"));
}

QString TMeasuredPerson::ProblemOf(const EmployeeRow &row)
{
    if (!row.FoundOnce())
        return QStringLiteral("Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.").arg(row.Id);
    if (row.Loginname.isEmpty())
        return QStringLiteral("Für %1 %2 ist kein Anmeldename eingetragen.").arg(row.Vorname, row.Nachname);
    return QString();
}
