#pragma once
// "Messungen": the measurement log with its filter, paged, with the links to the CSV
// export and to the printable evidence; and that printable page itself.

#include "auswertung/pages/PageContext.h"

namespace MessungenPage {

constexpr int RowsPerPage = 50;
// The printable evidence lists every row or none: above this it asks for a smaller filter.
constexpr int MaxPrintRows = 20000;

WebResponse Render(const PageContext &context);
WebResponse Print(const PageContext &context);

}  // namespace MessungenPage
