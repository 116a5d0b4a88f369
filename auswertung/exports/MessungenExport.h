#pragma once
// The filtered measurement log as a CSV file for German Excel.

#include "auswertung/pages/PageContext.h"

namespace MessungenExport {

// Excel opens at most 1,048,576 rows; one is the header.
constexpr int MaxRows = 1048575;

// The file goes out in pieces of about this size.
constexpr int PieceBytes = 64 * 1024;

QStringList Header();
QStringList Cells(const LogRow &row);
// A streamed answer (WebResponse::stream): runs on the worker that made it.
WebResponse Csv(const PageContext &context);

}  // namespace MessungenExport
