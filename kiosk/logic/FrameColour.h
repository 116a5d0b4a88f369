#pragma once
// The frame of an employee's photo is green while the last passed ESD test is valid (the
// ValidityRule) and red otherwise, also when the date is empty or cannot be read.

#include "employees/ValidityRule.h"

#include <QColor>

inline QColor FrameColour(bool testedToday)
{
    return testedToday ? QColor(0, 128, 0) : QColor(255, 0, 0);
}
