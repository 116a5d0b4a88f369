#pragma once
// The section "Prüfgeräte" of the Stationen page: each tester's last check against its
// reference resistors with the next due date (overdue in red), stations whose tester was
// never checked, and the history of the checks with their readings.

#include "auswertung/queries/TesterChecks.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace TesterChecksSection {

constexpr int kHistoryLines = 200;

// stations: the names of the stations that reported (their testers carry their names).
QString Html(const QList<TesterCheckInfo> &testers, const QList<TesterCheckEntry> &history, const QStringList &stations);

}  // namespace TesterChecksSection
