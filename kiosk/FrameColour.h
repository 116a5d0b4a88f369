#pragma once
// The frame of an employee's photo is green when the last passed ESD test is dated
// today (only the calendar day counts) and red otherwise, also when the date is empty
// or cannot be read.

#include <QColor>
#include <QDateTime>
#include <QString>

bool TestedToday(const QString &datumEsdMessung, const QDateTime &now);

inline QColor FrameColour(bool testedToday)
{
    return testedToday ? QColor(0, 128, 0) : QColor(255, 0, 0);
}
