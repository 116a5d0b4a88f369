#pragma once
// The access log for the role Datenschutz (and nobody else): who looked at whose data,
// when and what, with filters by period, user, person and kind; its export as a CSV file
// for the works council; and how long each kind of data is kept. Looking at what was seen
// of one person is itself a view of that person, and the export names people: both go on
// record too.

#include "auswertung/http/WebTypes.h"

struct PageContext;

namespace AccessLogPage {

// GET /datenschutz: von, bis (dd.MM.yyyy or yyyy-MM-dd; default the last 30 days),
// benutzer, person (name, personnel number or "Nr. 12"), was, vor (paging).
WebResponse Render(const PageContext &context);
// GET /datenschutz/zugriffe.csv with the same filters.
WebResponse Csv(const PageContext &context);

constexpr int RowsPerPage = 200;
constexpr int DefaultDays = 30;

}  // namespace AccessLogPage
