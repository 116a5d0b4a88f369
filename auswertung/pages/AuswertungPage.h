#pragma once
// "Auswertung": failed verdicts per reason and per department per week (plots drawn by
// auswertung.js with uPlot, tables beside them), and the listed employees without a pass
// in the last N days.

#include "auswertung/pages/PageContext.h"

namespace AuswertungPage {

constexpr int DefaultWeeks = 12;
constexpr int MaxDays = 2 * 366;
constexpr int DefaultDaysWithoutPass = 7;

WebResponse Render(const PageContext &context);

}  // namespace AuswertungPage
