#pragma once
// "Mitarbeiter": a search for a person, and one person's history — the three readings
// over time as a plot (drawn by mitarbeiter.js with uPlot), the verdicts, and the share
// passed per week.

#include "auswertung/pages/PageContext.h"

namespace MitarbeiterPage {

constexpr int DefaultDays = 90;
constexpr int MaxSearchResults = 200;
constexpr int MaxHistoryRows = 5000;

WebResponse Render(const PageContext &context);

}  // namespace MitarbeiterPage
