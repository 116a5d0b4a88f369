#include "config/Resistance.h"

#include <QLocale>

#include <cmath>

namespace Resistance {

std::optional<double> ParseOhms(const QString &text)
{
    QString t = text.trimmed();
    // The unit may follow: Ω, Ohm, or nothing.
    for (const QString &unit : {QStringLiteral("Ω"), QStringLiteral("Ohm"), QStringLiteral("ohm")}) {
        if (t.endsWith(unit)) {
            t.chop(unit.size());
            t = t.trimmed();
            break;
        }
    }
    double factor = 1;
    if (t.endsWith(QLatin1Char('k')) || t.endsWith(QLatin1Char('K')))
        factor = 1e3;
    else if (t.endsWith(QLatin1Char('M')))
        factor = 1e6;
    else if (t.endsWith(QLatin1Char('G')))
        factor = 1e9;
    if (factor != 1)
        t = t.chopped(1).trimmed();
    // A German decimal comma is as good as the tester's point.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok) * factor;
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

QString Text(double ohms)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const auto scaled = [&](double value, const QString &unit) { return german.toString(value, 'g', 3) + QLatin1Char(' ') + unit; };
    if (ohms >= 1e9)
        return scaled(ohms / 1e9, QStringLiteral("GΩ"));
    if (ohms >= 1e6)
        return scaled(ohms / 1e6, QStringLiteral("MΩ"));
    if (ohms >= 1e3)
        return scaled(ohms / 1e3, QStringLiteral("kΩ"));
    return scaled(ohms, QStringLiteral("Ω"));
}

}  // namespace Resistance
