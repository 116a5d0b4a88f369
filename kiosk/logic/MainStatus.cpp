/*
 * Joins the status parts one per line: database state, notices, settings problems, door notice and
 * verdicts; an empty list adds no line.
 */
#include "kiosk/logic/MainStatus.h"

#include "kiosk/logic/OutageMonitor.h"

QString MainStatusText(const MainStatus &status, qint64 nowMs)
{
    const QString workingOn = QStringLiteral("Die Station arbeitet mit den zuletzt geladenen Daten weiter.");
    QStringList lines;
    // A stalled worker outranks an outage, so at most one database line appears.
    if (status.Stalled)
        lines << QStringLiteral("Die Datenbank antwortet nicht.") + QLatin1Char(' ') + workingOn;
    else if (status.Outage && status.Outage->IsDown())
        lines << status.Outage->StatusText(nowMs) + QLatin1Char(' ') + workingOn;
    lines << status.Notices;
    lines << status.SettingsProblems;
    if (!status.DoorNotice.isEmpty())
        lines << status.DoorNotice;
    lines << status.VerdictStatus;
    return lines.join(QLatin1Char('\n'));
}
