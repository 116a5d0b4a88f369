/*
 * Reads the tester-check values from the Pruefgeraet section: the personnel numbers allowed to run
 * the check, the reference resistances and tolerances for shoes and wrist strap, and the interval
 * in days. A missing or empty key keeps its default silently. A value that cannot be used also
 * keeps its default but adds a German problem line. Any problem at all leaves Pruefer empty, so
 * Enabled() reports false and MayVerify refuses everyone.
 */
#include "config/VerificationSettings.h"

#include "config/IniValues.h"
#include "config/Resistance.h"
#include "platform/IniFile.h"

#include <optional>

namespace {

using IniValues::ValueOf;
using IniValues::Where;

// The shared ending of every problem line in this file, because any problem turns the check off.
const QString kOff = QStringLiteral("„Prüfgerät prüfen“ bleibt aus.");

void readResistance(const TIniFile &ini, const QString &key, double &ohms, QStringList &problems)
{
    using namespace VerificationKeys;
    const std::optional<QString> value = ValueOf(ini, Pruefgeraet, key);
    if (!value || value->isEmpty())
        return;
    if (const std::optional<double> read = Resistance::ParseOhms(*value))
        ohms = *read;
    else
        problems << QStringLiteral("%1: „%2“ ist kein Widerstand (z. B. 750k oder 35M); %3").arg(Where(Pruefgeraet, key), *value, kOff);
}

void readTolerance(const TIniFile &ini, const QString &key, double &percent, QStringList &problems)
{
    using namespace VerificationKeys;
    const std::optional<QString> value = ValueOf(ini, Pruefgeraet, key);
    if (!value || value->isEmpty())
        return;
    bool ok = false;
    // A decimal comma is accepted ("7,5" gives 7.5). Both limits are exclusive, so 0 and 100 are
    // refused and 99.9 is accepted.
    const double read = QString(*value).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (ok && read > 0 && read < 100)
        percent = read;
    else
        problems << QStringLiteral("%1: „%2“ ist keine Toleranz in Prozent (größer als 0, kleiner als 100); %3")
                        .arg(Where(Pruefgeraet, key), *value, kOff);
}

}  // namespace

bool VerificationSettings::MayVerify(const QString &personalnummer) const
{
    const QString number = personalnummer.trimmed();
    // The number is trimmed and must match an entry exactly, case included; blank input never
    // matches.
    return !number.isEmpty() && Pruefer.contains(number);
}

VerificationSettings VerificationSettings::Read(const TIniFile &ini)
{
    namespace Keys = VerificationKeys;
    VerificationSettings s;
    QStringList problems;
    QStringList pruefer;
    if (const std::optional<QString> value = ValueOf(ini, Keys::Pruefgeraet, Keys::Pruefer)) {
        // "4711, ,4712," gives 4711 and 4712; parts that hold only blanks are dropped along with
        // the empty ones.
        for (const QString &part : value->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!part.trimmed().isEmpty())
                pruefer << part.trimmed();
        }
    }
    readResistance(ini, Keys::SollSchuhe, s.SollSchuheOhm, problems);
    readTolerance(ini, Keys::ToleranzSchuhe, s.ToleranzSchuhe, problems);
    readResistance(ini, Keys::SollArmband, s.SollArmbandOhm, problems);
    readTolerance(ini, Keys::ToleranzArmband, s.ToleranzArmband, problems);
    // Days outside 1 to LongestIntervallTage leave the default of 30 and add a problem.
    if (const std::optional<QString> value = ValueOf(ini, Keys::Pruefgeraet, Keys::Intervall); value && !value->isEmpty()) {
        if (const std::optional<int> days =
                IniValues::Number(*value, 1, LongestIntervallTage, Where(Keys::Pruefgeraet, Keys::Intervall), kOff, problems))
            s.IntervallTage = *days;
    }
    // Nobody may check a tester against values the station could not read.
    if (problems.isEmpty())
        s.Pruefer = pruefer;
    s.Problems = problems;
    return s;
}
