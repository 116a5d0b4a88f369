#pragma once
// The day's summary as a CSV file for German Excel: one row per listed employee with the
// state of the day as Heute shows it ("bestanden", "nur nicht bestanden", "nicht
// getestet", "abwesend"), so the not-tested in the file are exactly the ones on the page.
// The column with the kind of an absence is there only for those who may see it (Verwalter).

#include "auswertung/pages/PageContext.h"
#include "auswertung/queries/TodayOverview.h"

namespace HeuteExport {

QStringList Header(AbsenceKind kind, bool shifts = false);
QStringList Cells(const TodayEntry &entry, AbsenceKind kind);
WebResponse Csv(const PageContext &context);

}  // namespace HeuteExport
