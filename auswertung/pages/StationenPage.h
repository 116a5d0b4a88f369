#pragma once
// "Stationen": one line per station with its state in colour and words, and the changes of
// every station's state over the last 30 days. Refreshes itself every 30 seconds.

#include "auswertung/pages/PageContext.h"

namespace StationenPage {

constexpr int kHistoryDays = 30;
constexpr int kHistoryLines = 2000;

WebResponse Render(const PageContext &context);

}  // namespace StationenPage
