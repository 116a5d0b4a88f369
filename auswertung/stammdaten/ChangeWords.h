#pragma once
// One row of the change protocol in words, as a coordinator reads it: "abgeschaltet",
// "ESD-Test: nein → ja", "Foto geändert" instead of the stored column names, J/N flags and
// photo checksums. The rows themselves keep what they always stored.

#include <QString>

struct ProtocolEntry;

namespace ChangeWords {

QString Describe(const ProtocolEntry &entry);

}  // namespace ChangeWords
