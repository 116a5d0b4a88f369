#pragma once
// Steps of the database list that the program does itself rather than by statements of a
// file (db/steps.txt names them by a plain word): work on the data that SQL alone cannot
// do, such as decoding photos. Like a file's step, such a step is recorded in
// SCHEMA_VERSION once it has run to its end, may run again after an interruption, and
// leaves the stations working at every point.

#include <QString>
#include <QStringList>

#include <functional>

class TMyConnection;

namespace ProgramSteps {

bool Known(const QString &name);
// What the step does to the database, for the rights check and the checksum.
QStringList Statements(const QString &name);
// Raises Exception when the server fails.
void Run(const QString &name, TMyConnection &connection, const std::function<void(const QString &line)> &report);

}  // namespace ProgramSteps
