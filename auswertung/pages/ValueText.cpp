/*
 * Turns a stored tester value text into a Reading and into German display text. Parse sorts the
 * text into empty, over range, a number of ohms, or unreadable. Display maps each kind to its text
 * and passes numbers on to FormatOhms.
 */
#include "auswertung/pages/ValueText.h"

#include <QLocale>

#include <cmath>

Reading Reading::Parse(const QString &valueText)
{
    Reading reading;
    QString text = valueText.trimmed();
    if (text.isEmpty())
        return reading;
    if (text.compare(QLatin1String("OVR"), Qt::CaseInsensitive) == 0) {
        reading.kind = Kind::OverRange;
        return reading;
    }
    // Some testers append the unit.
    for (const QString &unit : {QStringLiteral("Ohm"), QStringLiteral("\u03A9"), QStringLiteral("R")}) {
        if (text.endsWith(unit, Qt::CaseInsensitive)) {
            text.chop(unit.size());
            text = text.trimmed();
            break;
        }
    }
    // The comma becomes a point so that the C locale reads both "1,5" and "1.5". "1.200,5" becomes
    // "1.200.5", which fails to parse and counts as Unreadable.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // Negative values, infinity and NaN all count as unreadable.
    if (!ok || !std::isfinite(value) || value < 0) {
        reading.kind = Kind::Unreadable;
        return reading;
    }
    reading.kind = Kind::Ohms;
    reading.ohms = value;
    return reading;
}

QString Reading::Display(const QString &valueText)
{
    const Reading reading = Parse(valueText);
    switch (reading.kind) {
        case Kind::None:
            return QStringLiteral("–");
        case Kind::OverRange:
            return QStringLiteral("Überlauf");
        case Kind::Ohms:
            return FormatOhms(reading.ohms);
        case Kind::Unreadable:
            break;
    }
    // Unreadable text is shown as it was stored, only trimmed.
    return valueText.trimmed();
}

QString FormatOhms(double ohms)
{
    struct Prefix {
        double factor;
        const char *symbol;
    };
    static const Prefix prefixes[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1.0, ""}};
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const Prefix &prefix : prefixes) {
        // The last entry, with factor 1.0, takes every value below 1000, including 0.
        if (ohms >= prefix.factor || prefix.factor == 1.0) {
            const double scaled = ohms / prefix.factor;
            // Decimals: 2 below 10, 1 below 100, none above. For example, 1200000 gives 1.2, then
            // "1,20", then "1,2 MΩ"; 850 gives "850 Ω".
            QString number = german.toString(scaled, 'f', scaled < 10 ? 2 : scaled < 100 ? 1 : 0);
            // "1,20" reads better as "1,2"
            if (number.contains(QLatin1Char(','))) {
                // Zeros are trimmed only after a comma, so "850" keeps its final zero.
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                if (number.endsWith(QLatin1Char(',')))
                    number.chop(1);
            }
            return number + QLatin1Char(' ') + QLatin1String(prefix.symbol) + QStringLiteral("\u03A9");
        }
    }
    return {};
}
