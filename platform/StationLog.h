#pragma once
// The station's log: the technical details that the screens leave out (the driver's
// error texts and numbers, outages and their end). One line per event with its time,
// in "Schwellwacht.log" beside the journal; at 1 MB the file moves to "Schwellwacht.log.1".

#include <QString>

namespace StationLog {

void Write(const QString &text);
// Where the log is written (tests point it elsewhere).
QString Path();
void SetPath(const QString &path);

}  // namespace StationLog
