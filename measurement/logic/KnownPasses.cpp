/*
 * Keeps a station's passes in memory, keyed by an identity string. Recorded adds a pass as waiting
 * and ignores failures; Written marks it written and prunes that employee's older written passes;
 * Dropped forgets it. The queries scan every kept pass.
 */
#include "measurement/logic/KnownPasses.h"

void TKnownPasses::Recorded(const QString &key, const StampedVerdict &stamped)
{
    if (!stamped.Verdict.Measurement.bMesswert_OK)
        return;
    // Insert replaces an earlier pass under the same key. A non-numeric id converts to 0.
    m_passes.insert(key, Pass{stamped.Verdict.Mitarbeiter_ID.toInt(), stamped.Zeitstempel, true});
}

void TKnownPasses::Written(const QString &identity)
{
    const auto it = m_passes.find(identity);
    if (it == m_passes.end())
        return;
    it->Waiting = false;
    // Of an employee's written passes only the newest can still tell the grid anything; the
    // older ones go, so that a station running for months keeps at most one per employee.
    const int employee = it->EmployeeId;
    // Never stays at end: the pass just marked written matches itself.
    auto newest = m_passes.end();
    for (auto p = m_passes.begin(); p != m_passes.end(); ++p) {
        if (p->EmployeeId == employee && !p->Waiting && (newest == m_passes.end() || p->Moment > newest->Moment))
            newest = p;
    }
    const QString keep = newest.key();
    // Example: written passes at 08:00 and 09:00 plus a waiting one; the 08:00 pass is removed,
    // and the waiting pass is kept.
    m_passes.removeIf([&](const QHash<QString, Pass>::iterator &p) { return p->EmployeeId == employee && !p->Waiting && p.key() != keep; });
}

void TKnownPasses::Dropped(const QString &identity)
{
    m_passes.remove(identity);
}

QDateTime TKnownPasses::LatestPass(int employeeId) const
{
    QDateTime latest;
    for (const Pass &pass : m_passes) {
        // Waiting and written passes both count.
        if (pass.EmployeeId == employeeId && (!latest.isValid() || pass.Moment > latest))
            latest = pass.Moment;
    }
    return latest;
}

bool TKnownPasses::Waiting(int employeeId) const
{
    for (const Pass &pass : m_passes) {
        if (pass.EmployeeId == employeeId && pass.Waiting)
            return true;
    }
    return false;
}

int TKnownPasses::WaitingCount() const
{
    int waiting = 0;
    for (const Pass &pass : m_passes)
        waiting += pass.Waiting ? 1 : 0;
    return waiting;
}

QStringList TKnownPasses::WaitingIdentities() const
{
    QStringList waiting;
    for (auto it = m_passes.cbegin(); it != m_passes.cend(); ++it) {
        if (it->Waiting)
            waiting << it.key();
    }
    return waiting;
}

int TKnownPasses::Kept() const
{
    return int(m_passes.size());
}
