#pragma once
// Resistances as people and the tester write them: "750000", "7.5E5" (the tester's
// notation), "750k", "750 kΩ", "35M", "35 MOhm". Read in ohms; shown in kΩ or MΩ.

#include <QString>

#include <optional>

namespace Resistance {

// Ohms, or nothing for text that names no positive resistance.
std::optional<double> ParseOhms(const QString &text);
// "750 kΩ", "35 MΩ", "470 Ω" (German decimal comma, at most three significant digits).
QString Text(double ohms);

}  // namespace Resistance
