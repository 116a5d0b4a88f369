/*
 * Turns the text of a schedule key into a `ReportTime`: an optional day part, whitespace, then
 * H:MM or HH:MM. Blank text returns the default value, with no days and an invalid time, which
 * `Enabled` reports as off. Every malformed input throws `std::invalid_argument`, quoting at most
 * 100 characters of it. The days come back without duplicates and in ascending order.
 */
#include "auswertung/settings/ReportTime.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {

const QStringList kDayNames = {QStringLiteral("montag"),     QStringLiteral("dienstag"), QStringLiteral("mittwoch"),
                               QStringLiteral("donnerstag"), QStringLiteral("freitag"),  QStringLiteral("samstag"),
                               QStringLiteral("sonntag")};

// 1..7, or 0 for a word that names no day.
int dayNumber(const QString &word)
{
    const QString w = word.toLower();
    for (int i = 0; i < kDayNames.size(); ++i)
        if (w == kDayNames.at(i) || (w.size() == 2 && kDayNames.at(i).startsWith(w)))
            return i + 1;
    return 0;
}

[[noreturn]] void refuse(const QString &text)
{
    throw std::invalid_argument(QStringLiteral("Ungültige Zeitangabe „%1“ in [Meldungen] (Beispiele: „06:30“, „Mo-Fr 06:30“, "
                                               "„Mo 07:00“).")
                                    .arg(text.left(100))
                                    .toStdString());
}

}  // namespace

ReportTime ReportTime::Parse(const QString &text, bool oneDay)
{
    ReportTime result;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return result;
    // The day part is any run of non-space characters, so "Mo-Fr" and "Mo,Mi,Fr" arrive whole. "Mo
    // - Fr 06:30", with spaces around the dash, does not match at all.
    static const QRegularExpression form(QStringLiteral("^(?:(\\S+)\\s+)?(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(trimmed);
    if (!m.hasMatch())
        refuse(text);
    // The pattern only counts digits. "25:00" or "7:60" makes an invalid `QTime` and is refused
    // just below.
    result.time = QTime(m.captured(2).toInt(), m.captured(3).toInt());
    if (!result.time.isValid())
        refuse(text);

    const QString dayPart = m.captured(1);
    if (dayPart.isEmpty()) {
        if (oneDay)
            throw std::invalid_argument(
                QStringLiteral("„%1“ in [Meldungen] braucht einen Wochentag, z. B. „Mo 07:00“.").arg(text.left(100)).toStdString());
        // A time alone means every day, 1..7, already in order. A one-day key was refused above
        // instead.
        result.days = {1, 2, 3, 4, 5, 6, 7};
        return result;
    }
    for (const QString &part : dayPart.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // "Mo-Fr" gives two ends and "Mi" gives one, used as both ends. "Mo-Mi-Fr" has three parts
        // and is refused. "Mo-" leaves an empty end, which `dayNumber` turns into 0.
        const QStringList range = part.split(QLatin1Char('-'));
        if (range.size() > 2)
            refuse(text);
        const int first = dayNumber(range.front());
        const int last = dayNumber(range.back());
        // A range cannot wrap over the weekend: "Fr-Mo" has last 1 < first 5 and is refused.
        if (first == 0 || last == 0 || last < first)
            refuse(text);
        for (int day = first; day <= last; ++day)
            if (!result.days.contains(day))
                result.days << day;
    }
    // The count is taken after duplicates were dropped, so "Mo,Mo 07:00" still passes as one day.
    if (oneDay && result.days.size() != 1)
        throw std::invalid_argument(
            QStringLiteral("„%1“ in [Meldungen] nennt genau einen Wochentag, z. B. „Mo 07:00“.").arg(text.left(100)).toStdString());
    // Sorted at the end, so "Fr,Mo 07:00" yields [1, 5] whatever the order written.
    std::sort(result.days.begin(), result.days.end());
    return result;
}
