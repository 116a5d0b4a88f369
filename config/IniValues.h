#pragma once
// Reading the optional keys of Einstellungen.ini: a missing key told from an empty one,
// and whole numbers within their range, with a German problem text for the rest.

#include <QString>
#include <QStringList>

#include <optional>

class TIniFile;

namespace IniValues {

// The key's value; nothing when the key is missing.
std::optional<QString> ValueOf(const TIniFile &ini, const QString &section, const QString &key);
// "[Section] Key", as the problem texts name a key.
QString Where(const QString &section, const QString &key);
// A whole number from..to; nothing (and a problem naming place and consequence) otherwise.
std::optional<int> Number(const QString &text, int from, int to, const QString &place, const QString &consequence, QStringList &problems);

}  // namespace IniValues
