#include "config/EntranceSettings.h"

#include "platform/Convert.h"
#include "platform/IniFile.h"

#include <optional>

namespace {

// No value of the file can be this: tells a missing key from an empty one.
const QString kAbsent = QStringLiteral("\u0001");

std::optional<QString> valueOf(const TIniFile &ini, const QString &section, const QString &key)
{
    const QString value = ini.ReadString(section, key, kAbsent);
    if (value == kAbsent)
        return std::nullopt;
    return value;
}

QString where(const QString &section, const QString &key)
{
    return QStringLiteral("[%1] %2").arg(section, key);
}

// A whole number from..to; nothing (and a problem) otherwise.
std::optional<int> number(const QString &text, int from, int to, const QString &place, const QString &consequence, QStringList &problems)
{
    int value = 0;
    if (TryStrToInt(text, value) && value >= from && value <= to)
        return value;
    problems << QStringLiteral("%1: „%2“ ist keine ganze Zahl von %3 bis %4; %5")
                    .arg(place, text, QString::number(from), QString::number(to), consequence);
    return std::nullopt;
}

bool hasBlankOrControl(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

void readBadgeReader(const TIniFile &ini, EntranceSettings &s)
{
    using namespace EntranceKeys;
    const std::optional<QString> value = valueOf(ini, Personenerdung, Ausweisleser);
    if (!value || value->isEmpty() || value->compare(QLatin1String("N"), Qt::CaseInsensitive) == 0)
        return;
    if (value->compare(QLatin1String("J"), Qt::CaseInsensitive) == 0) {
        s.Ausweisleser = true;
        return;
    }
    s.Problems
        << QStringLiteral("%1: „%2“ ist weder J noch N; der Ausweisleser bleibt aus.").arg(where(Personenerdung, Ausweisleser), *value);
}

void readValidity(const TIniFile &ini, EntranceSettings &s)
{
    using namespace EntranceKeys;
    const std::optional<QString> value = valueOf(ini, Personenerdung, Gueltigkeit);
    if (!value || value->isEmpty())
        return;
    if (const std::optional<int> hours = number(*value, 1, EntranceSettings::LongestValidityHours, where(Personenerdung, Gueltigkeit),
                                                QStringLiteral("grün bleibt, wer heute bestanden hat."), s.Problems))
        s.GueltigkeitStunden = *hours;
}

void readDoor(const TIniFile &ini, EntranceSettings &s)
{
    using namespace EntranceKeys;
    const std::optional<QString> host = valueOf(ini, Tuer, Host);
    const std::optional<QString> port = valueOf(ini, Tuer, Port);
    const std::optional<QString> coil = valueOf(ini, Tuer, Spule);
    const std::optional<QString> pulse = valueOf(ini, Tuer, Impuls);
    const std::optional<QString> unit = valueOf(ini, Tuer, Einheit);
    if (!host && !port && !coil && !pulse && !unit)
        return;  // no door
    const QString off = QStringLiteral("die Tür wird nicht angesteuert.");
    QStringList problems;
    if (!host || host->isEmpty())
        problems << QStringLiteral("%1 fehlt; %2").arg(where(Tuer, Host), off);
    else if (hasBlankOrControl(*host))
        problems << QStringLiteral("%1: „%2“ enthält Leer- oder Steuerzeichen; %3").arg(where(Tuer, Host), *host, off);
    if (!coil || coil->isEmpty())
        problems << QStringLiteral("%1 fehlt (die Adresse des Relaisausgangs, z. B. 0 für den ersten); %2").arg(where(Tuer, Spule), off);

    DoorSettings door;
    if (host)
        door.Host = *host;
    if (port && !port->isEmpty()) {
        if (const std::optional<int> value = number(*port, 1, 65535, where(Tuer, Port), off, problems))
            door.Port = *value;
    }
    if (coil && !coil->isEmpty()) {
        if (const std::optional<int> value = number(*coil, 0, 65535, where(Tuer, Spule), off, problems))
            door.Spule = *value;
    }
    if (pulse && !pulse->isEmpty()) {
        if (const std::optional<int> value =
                number(*pulse, DoorSettings::ShortestImpulsMs, DoorSettings::LongestImpulsMs, where(Tuer, Impuls), off, problems))
            door.ImpulsMs = *value;
    }
    if (unit && !unit->isEmpty()) {
        if (const std::optional<int> value = number(*unit, 0, 255, where(Tuer, Einheit), off, problems))
            door.Einheit = *value;
    }
    if (problems.isEmpty())
        s.Tuer = door;
    s.Problems << problems;
}

}  // namespace

EntranceSettings EntranceSettings::Read(const TIniFile &ini)
{
    EntranceSettings s;
    readBadgeReader(ini, s);
    readValidity(ini, s);
    readDoor(ini, s);
    return s;
}
