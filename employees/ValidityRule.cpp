#include "employees/ValidityRule.h"

#include "config/EntranceSettings.h"
#include "platform/Convert.h"

ValidityRule ValidityRule::Hours(int hours)
{
    ValidityRule rule;
    if (hours >= 1 && hours <= EntranceSettings::LongestValidityHours)
        rule.m_hours = hours;
    return rule;
}

bool ValidityRule::Valid(const QDateTime &lastPass, const QDateTime &now) const
{
    if (!lastPass.isValid())
        return false;
    if (m_hours == 0) {
        const QString pattern = QStringLiteral("dd.MM.yyyy");
        return lastPass.toString(pattern) == now.toString(pattern);
    }
    // Counted in elapsed time, so a change to or from summer time changes nothing.
    return lastPass > now.addSecs(-qint64(m_hours) * 3600) && lastPass <= now.addSecs(ClockAheadSeconds);
}

QDateTime ValidityRule::ValidUntil(const QDateTime &lastPass) const
{
    if (!lastPass.isValid())
        return {};
    if (m_hours == 0)
        return QDateTime(lastPass.date().addDays(1), QTime(0, 0), lastPass.timeSpec());
    return lastPass.addSecs(qint64(m_hours) * 3600);
}

bool ValidityRule::Valid(const QString &lastMeasured, const QDateTime &now) const
{
    QDateTime measured;
    if (!TryStrToDateTime(lastMeasured, measured))
        return false;
    return Valid(measured, now);
}

bool TestedToday(const QString &lastMeasured, const QDateTime &now)
{
    return ValidityRule().Valid(lastMeasured, now);
}
