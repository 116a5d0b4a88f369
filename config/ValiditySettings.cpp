/*
 * Builds the validity rules from the Personenerdung keys and the department shift table. It reads
 * the hours window first, then the kind of validity and the shift starts, then settles a clash
 * between hours and shifts, and only after that reads the departments, because they need the
 * site's shifts. Each value that cannot be used leaves its part empty or 0 and adds a German line
 * to Problems. The TIniFile overload turns the file into the Lookup form, so the other overload
 * can also be fed without a file.
 */
#include "config/ValiditySettings.h"

#include "config/IniValues.h"
#include "platform/IniFile.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using IniValues::Where;

std::optional<QTime> timeOf(const QString &text)
{
    // Accepts hours 0 to 23 with or without a leading zero and minutes 00 to 59: "6:00" passes,
    // while "24:00" and "6:0" fail.
    static const QRegularExpression pattern(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QTime(match.captured(1).toInt(), match.captured(2).toInt());
}

void readHours(const std::optional<QString> &value, ValiditySettings &s)
{
    using namespace ValidityKeys;
    // A missing or empty key leaves Stunden at 0 (no window) and adds no problem line.
    if (!value || value->isEmpty())
        return;
    // When Number yields nothing, for example for 0 or 169, Stunden stays 0.
    if (const std::optional<int> hours = IniValues::Number(*value, 1, ValiditySettings::LongestHours, Where(Personenerdung, Stunden),
                                                           QStringLiteral("grün bleibt, wer heute bestanden hat."), s.Problems))
        s.Stunden = *hours;
}

}  // namespace

std::optional<QList<QTime>> ValiditySettings::ParseStarts(const QString &text, QString *reason)
{
    QList<QTime> starts;
    // Each part is trimmed and then parsed, so an empty part such as "06:00,,14:00" or a trailing
    // comma fails as a missing time.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        const std::optional<QTime> start = timeOf(trimmed);
        if (!start) {
            if (reason)
                *reason = trimmed.isEmpty() ? QStringLiteral("eine Uhrzeit fehlt (Form: 06:00,14:00,22:00)")
                                            : QStringLiteral("„%1“ ist keine Uhrzeit hh:mm").arg(trimmed);
            return std::nullopt;
        }
        // Duplicates are compared as parsed times, so "6:00" and "06:00" count as the same start.
        if (starts.contains(*start)) {
            if (reason)
                *reason = QStringLiteral("%1 steht zweimal").arg(start->toString(QStringLiteral("hh:mm")));
            return std::nullopt;
        }
        starts << *start;
    }
    // The count is tested only after every part has parsed, so a bad time is reported ahead of too
    // many shifts.
    if (starts.size() > MostShifts) {
        if (reason)
            *reason = QStringLiteral("mehr als %1 Schichten").arg(MostShifts);
        return std::nullopt;
    }
    // Starts may be written in any order: "22:00,06:00" gives 06:00, 22:00.
    std::sort(starts.begin(), starts.end());
    return starts;
}

QString ValiditySettings::StartsText(const QList<QTime> &starts)
{
    QStringList parts;
    for (const QTime &start : starts)
        parts << start.toString(QStringLiteral("hh:mm"));
    return parts.join(QLatin1Char(','));
}

ValiditySettings ValiditySettings::Read(const Lookup &personenerdung, const QList<QPair<QString, QString>> &departments)
{
    namespace K = ValidityKeys;
    ValiditySettings s;
    readHours(personenerdung(K::Stunden), s);

    const std::optional<QString> kind = personenerdung(K::Gueltigkeit);
    const std::optional<QString> starts = personenerdung(K::Schichtbeginn);
    // The comparison ignores case, so "schicht" also turns shifts on.
    const bool shiftsAsked = kind && kind->compare(K::Schicht, Qt::CaseInsensitive) == 0;
    const QString shiftsOff = QStringLiteral("die Gültigkeit nach Schichten bleibt aus.");
    // Any other non-empty kind is reported, and the shifts stay off.
    if (kind && !kind->isEmpty() && !shiftsAsked)
        s.Problems << QStringLiteral("%1: „%2“ ist nicht „Schicht“; %3").arg(Where(K::Personenerdung, K::Gueltigkeit), *kind, shiftsOff);
    if (shiftsAsked) {
        QString reason;
        if (!starts || starts->isEmpty())
            s.Problems
                << QStringLiteral("%1 fehlt (z. B. 06:00,14:00,22:00); %2").arg(Where(K::Personenerdung, K::Schichtbeginn), shiftsOff);
        else if (const std::optional<QList<QTime>> parsed = ParseStarts(*starts, &reason))
            s.Schichtbeginn = *parsed;
        else
            s.Problems << QStringLiteral("%1: %2; %3").arg(Where(K::Personenerdung, K::Schichtbeginn), reason, shiftsOff);
    } else if (starts && !starts->isEmpty()) {
        // Starts without Gueltigkeit=Schicht are reported and otherwise ignored.
        s.Problems << QStringLiteral("%1 wirkt nur mit %2=Schicht.").arg(Where(K::Personenerdung, K::Schichtbeginn), K::Gueltigkeit);
    }
    // Shifts() is true only when the starts parsed, so a rejected Schichtbeginn keeps the hours
    // window.
    if (s.Shifts() && s.Stunden > 0) {
        s.Problems << QStringLiteral("%1 und %2=Schicht schließen einander aus; es zählt die Schicht.")
                          .arg(Where(K::Personenerdung, K::Stunden), K::Gueltigkeit);
        s.Stunden = 0;
    }

    for (const auto &[department, value] : departments) {
        const QString place = QStringLiteral("[%1] %2").arg(K::Abteilungen, department);
        // Shifts are settled above this loop, so without site shifts every department entry is
        // reported on its own line and skipped.
        if (!s.Shifts()) {
            s.Problems << QStringLiteral("%1 wirkt nur mit Schichten (%2=Schicht und %3).").arg(place, K::Gueltigkeit, K::Schichtbeginn);
            continue;
        }
        QString reason;
        // A department whose starts fail gets no entry, so it keeps the site's shifts.
        if (const std::optional<QList<QTime>> parsed = ParseStarts(value, &reason))
            s.Abteilungen << DepartmentShifts{department, *parsed};
        else
            s.Problems << QStringLiteral("%1: %2; die Abteilung hat die Schichten des Standorts.").arg(place, reason);
    }
    return s;
}

ValiditySettings ValiditySettings::Read(const TIniFile &ini)
{
    // The lambda holds ini by reference and is only called during this Read.
    return Read([&ini](const QString &key) { return IniValues::ValueOf(ini, ValidityKeys::Personenerdung, key); },
                ini.ReadSection(ValidityKeys::Abteilungen));
}
