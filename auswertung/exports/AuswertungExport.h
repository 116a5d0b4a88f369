#pragma once
// The figures of the Auswertung page as a CSV file for German Excel (CsvWriter), one block
// after the other; the weekly report mails it.

#include "auswertung/queries/AuswertungFigures.h"

#include <QByteArray>

namespace AuswertungExport {

QByteArray Csv(const AuswertungFigures &figures);

}  // namespace AuswertungExport
