#pragma once
// The filtered measurement log as a CSV file for German Excel.

#include "auswertung/PageContext.h"

namespace MessungenExport {

// Excel opens at most 1,048,576 rows; one is the header.
constexpr int MaxRows = 1048575;

QStringList Header();
WebResponse Csv(const PageContext &context);

}  // namespace MessungenExport
