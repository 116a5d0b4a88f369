/*
 * Compares calendar days by formatting both moments as dd.MM.yyyy, so the time of day never
 * counts; an unreadable date is never today.
 */
#include "kiosk/FrameColour.h"

#include "platform/Convert.h"

bool TestedToday(const QString &datumEsdMessung, const QDateTime &now)
{
    QDateTime measured;
    if (!TryStrToDateTime(datumEsdMessung, measured))
        return false;
    const QString pattern = QStringLiteral("dd.MM.yyyy");
    return measured.toString(pattern) == now.toString(pattern);
}
