#include "config/IniValues.h"

#include "platform/Convert.h"
#include "platform/IniFile.h"

namespace IniValues {
namespace {
// No value of the file can be this: tells a missing key from an empty one.
const QString kAbsent = QStringLiteral("\u0001");
}  // namespace

std::optional<QString> ValueOf(const TIniFile &ini, const QString &section, const QString &key)
{
    const QString value = ini.ReadString(section, key, kAbsent);
    if (value == kAbsent)
        return std::nullopt;
    return value;
}

QString Where(const QString &section, const QString &key)
{
    return QStringLiteral("[%1] %2").arg(section, key);
}

std::optional<int> Number(const QString &text, int from, int to, const QString &place, const QString &consequence, QStringList &problems)
{
    int value = 0;
    if (TryStrToInt(text, value) && value >= from && value <= to)
        return value;
    problems << QStringLiteral("%1: „%2“ ist keine ganze Zahl von %3 bis %4; %5")
                    .arg(place, text, QString::number(from), QString::number(to), consequence);
    return std::nullopt;
}

}  // namespace IniValues
