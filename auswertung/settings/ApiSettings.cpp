#include "auswertung/settings/ApiSettings.h"

#include <stdexcept>

namespace {

int bounded(const QString &text, const QString &key, const QString &section, int lowest, int highest)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        throw std::invalid_argument(QStringLiteral("Ungültiger Wert „%1“ für %2 in [%3] (erlaubt: %4 bis %5).")
                                        .arg(text, key, section, QString::number(lowest), QString::number(highest))
                                        .toStdString());
    return value;
}

}  // namespace

bool ApiSettings::Read(const QString &section, const QString &key, const QString &value)
{
    const QString k = key.toLower();
    if (section == QLatin1String("api")) {
        if (k == QLatin1String("anfragenjeminute")) {
            defaultPerMinute = bounded(value, key, QStringLiteral("API"), 1, 1'000'000);
            return true;
        }
        if (k == QLatin1String("nachlaufsekunden")) {
            settleSeconds = bounded(value, key, QStringLiteral("API"), 1, 3600);
            return true;
        }
    } else if (section == QLatin1String("metriken") && k == QLatin1String("adressen")) {
        QString problem;
        const std::optional<AddressRanges> ranges = AddressRanges::Parse(value, &problem);
        if (!ranges)
            throw std::invalid_argument(QStringLiteral("[Metriken] Adressen: %1").arg(problem).toStdString());
        metricsAddresses = *ranges;
        return true;
    }
    return false;
}
