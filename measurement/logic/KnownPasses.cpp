#include "measurement/logic/KnownPasses.h"

void TKnownPasses::Recorded(const QString &key, const StampedVerdict &stamped)
{
    if (!stamped.Verdict.Measurement.bMesswert_OK)
        return;
    m_passes.insert(key, Pass{stamped.Verdict.Mitarbeiter_ID.toInt(), stamped.Zeitstempel, true});
}

void TKnownPasses::Written(const QString &identity)
{
    const auto it = m_passes.find(identity);
    if (it != m_passes.end())
        it->Waiting = false;
}

void TKnownPasses::Dropped(const QString &identity)
{
    m_passes.remove(identity);
}

QDateTime TKnownPasses::LatestPass(int employeeId) const
{
    QDateTime latest;
    for (const Pass &pass : m_passes) {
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
