#include "config/EntranceSettings.h"

#include "config/IniValues.h"
#include "platform/IniFile.h"

#include <optional>

namespace {

using IniValues::Number;
using IniValues::ValueOf;
using IniValues::Where;

bool hasBlankOrControl(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// A J/N key of [Personenerdung]: off when missing, empty or N.
void readSwitch(const TIniFile &ini, const QString &key, const QString &feature, bool &on, QStringList &problems)
{
    using namespace EntranceKeys;
    const std::optional<QString> value = ValueOf(ini, Personenerdung, key);
    if (!value || value->isEmpty() || value->compare(QLatin1String("N"), Qt::CaseInsensitive) == 0)
        return;
    if (value->compare(QLatin1String("J"), Qt::CaseInsensitive) == 0) {
        on = true;
        return;
    }
    problems << QStringLiteral("%1: „%2“ ist weder J noch N; %3 bleibt aus.").arg(Where(Personenerdung, key), *value, feature);
}

void readDoor(const TIniFile &ini, EntranceSettings &s)
{
    using namespace EntranceKeys;
    const std::optional<QString> host = ValueOf(ini, Tuer, Host);
    const std::optional<QString> port = ValueOf(ini, Tuer, Port);
    const std::optional<QString> coil = ValueOf(ini, Tuer, Spule);
    const std::optional<QString> pulse = ValueOf(ini, Tuer, Impuls);
    const std::optional<QString> unit = ValueOf(ini, Tuer, Einheit);
    if (!host && !port && !coil && !pulse && !unit)
        return;  // no door
    const QString off = QStringLiteral("die Tür wird nicht angesteuert.");
    QStringList problems;
    if (!host || host->isEmpty())
        problems << QStringLiteral("%1 fehlt; %2").arg(Where(Tuer, Host), off);
    else if (hasBlankOrControl(*host))
        problems << QStringLiteral("%1: „%2“ enthält Leer- oder Steuerzeichen; %3").arg(Where(Tuer, Host), *host, off);
    if (!coil || coil->isEmpty())
        problems << QStringLiteral("%1 fehlt (die Adresse des Relaisausgangs, z. B. 0 für den ersten); %2").arg(Where(Tuer, Spule), off);

    DoorSettings door;
    if (host)
        door.Host = *host;
    if (port && !port->isEmpty()) {
        if (const std::optional<int> value = Number(*port, 1, 65535, Where(Tuer, Port), off, problems))
            door.Port = *value;
    }
    if (coil && !coil->isEmpty()) {
        if (const std::optional<int> value = Number(*coil, 0, 65535, Where(Tuer, Spule), off, problems))
            door.Spule = *value;
    }
    if (pulse && !pulse->isEmpty()) {
        if (const std::optional<int> value =
                Number(*pulse, DoorSettings::ShortestImpulsMs, DoorSettings::LongestImpulsMs, Where(Tuer, Impuls), off, problems))
            door.ImpulsMs = *value;
    }
    if (unit && !unit->isEmpty()) {
        if (const std::optional<int> value = Number(*unit, 0, 255, Where(Tuer, Einheit), off, problems))
            door.Einheit = *value;
    }
    if (problems.isEmpty())
        s.Tuer = door;
    s.Problems << problems;
}

// Read after the badge reader and the door: it works only with both.
void readDoorOnValidPass(const TIniFile &ini, EntranceSettings &s)
{
    using namespace EntranceKeys;
    const std::optional<QString> value = ValueOf(ini, Tuer, BeiGueltigkeit);
    if (!value || value->isEmpty() || value->compare(QLatin1String("N"), Qt::CaseInsensitive) == 0)
        return;
    const QString off = QStringLiteral("jeder misst wie bisher vor dem Eintreten.");
    if (value->compare(QLatin1String("J"), Qt::CaseInsensitive) != 0)
        s.Problems << QStringLiteral("%1: „%2“ ist weder J noch N; %3").arg(Where(Tuer, BeiGueltigkeit), *value, off);
    else if (!s.Ausweisleser)
        s.Problems
            << QStringLiteral("%1=J braucht den Ausweisleser ([Personenerdung] Ausweisleser=J); %2").arg(Where(Tuer, BeiGueltigkeit), off);
    else if (!s.Tuer.Enabled())
        s.Problems << QStringLiteral("%1=J braucht eine Tür ([Tuer] Host und Spule); %2").arg(Where(Tuer, BeiGueltigkeit), off);
    else
        s.TuerBeiGueltigkeit = true;
}

}  // namespace

EntranceSettings EntranceSettings::Read(const TIniFile &ini)
{
    EntranceSettings s;
    readSwitch(ini, EntranceKeys::Ausweisleser, QStringLiteral("der Ausweisleser"), s.Ausweisleser, s.Problems);
    readSwitch(ini, EntranceKeys::PIN, QStringLiteral("die PIN-Abfrage"), s.PIN, s.Problems);
    s.Gueltigkeit = ValiditySettings::Read(ini);
    s.Problems << s.Gueltigkeit.Problems;
    readDoor(ini, s);
    readDoorOnValidPass(ini, s);
    return s;
}
