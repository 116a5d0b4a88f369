#pragma once
// What the database knows of a person for EntryCheck: guest or not, whether they take the
// test, their last pass, their newest verdict and their department (whose rule counts).

#include "employees/EntryCheck.h"

#include <QString>

#include <optional>

class TMyConnection;

struct PersonEntryFacts {
    EntryFacts Facts;
    QString Abteilung;
};

namespace EmployeeQueries {

// Empty when no such person is on record. Raises EMyError.
std::optional<PersonEntryFacts> ReadEntryFacts(TMyConnection &connection, int mitarbeiterId);

}  // namespace EmployeeQueries
