#pragma once
// Who a measurement is of, and whether anything may be stored under them. The main
// screen's last load names the person at once, so a measurement begins also while the
// server is away; the server's answer then confirms them with fresher names, names
// somebody the load did not list, or finds a record that nothing may be stored under
// (not found exactly once, no login name). An answer for an earlier measurement is
// ignored, and once a problem is found it stays for the rest of the measurement.

#include "employees/EmployeeRow.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <optional>

class TMeasuredPerson {
    Q_DECLARE_TR_FUNCTIONS(TMeasuredPerson)

public:
    // What the server's answer changes for the screen.
    enum class Answer {
        Ignored,    // an earlier measurement's, or a problem was found before
        Unchanged,  // the same person, nothing to show anew
        Refreshed,  // the same employee with the server's names and login
        ShownAnew,  // nobody was known yet, or guest and employee swapped: lay out anew
        Problem,    // nothing may be stored: Problem() says why
    };

    // A new measurement for this id, with the row of the last load when it listed the id.
    // Returns the serial that the server's answer must carry.
    quint64 Begin(int id, const std::optional<EmployeeRow> &fromLastLoad);
    // The server's answer: answered false when it did not answer (away, or the job was
    // given up); row empty when it found the id not exactly once.
    Answer Answered(quint64 serial, bool answered, const std::optional<EmployeeRow> &row);
    // The measurement is over: nobody is measured.
    void End() { m_person.reset(); }

    const std::optional<EmployeeRow> &Person() const { return m_person; }
    // Why nothing may be stored, for the screen in the language spoken now (the person's,
    // whose language may only be known from the answer that found the problem); empty when
    // all is well.
    QString Problem() const;
    // Not in the last load: nothing to measure until the server has answered.
    bool Waiting() const { return m_waiting; }
    bool IsGuest() const { return m_person && IsGuestLogin(m_person->Loginname); }
    int Id() const { return m_id; }

    // A guest's record: its login name begins with "Gast" (case-sensitive).
    static bool IsGuestLogin(const QString &loginname);
    // Nobody may be measured under an empty or somebody else's identity.
    static QString ProblemOf(const EmployeeRow &row);

private:
    enum class ProblemKind { None, Unreachable, NotFoundOnce, NoLoginname };
    static ProblemKind KindOf(const EmployeeRow &row);
    static QString TextOf(ProblemKind kind, int id, const std::optional<EmployeeRow> &row);

    std::optional<EmployeeRow> m_person;
    ProblemKind m_problem = ProblemKind::None;
    quint64 m_serial = 0;  // tells the answers of an earlier measurement apart
    int m_id = 0;          // the id the measurement was started for
    bool m_waiting = false;
};
