#pragma once
// How long a passed ESD test counts, as the stations' Einstellungen.ini and the web
// overview's Auswertung.ini say it (the same keys in both):
//
//   [Personenerdung]  Gueltigkeit_Stunden=N    N hours after the pass (1 to 168)
//                     Gueltigkeit=Schicht      the shift in which it was made, with
//                     Schichtbeginn=06:00,14:00,22:00   the site's shift starts
//   [Schichtbeginn_Abteilungen]  Lager=07:00,19:00
//                     departments whose shifts start at other times (with Gueltigkeit=Schicht)
//
// Without any of them the calendar day counts. A value that cannot be used leaves its part
// off and is named in Problems (German); the employees' ValidityRules is made from this.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

class TIniFile;

struct DepartmentShifts {
    QString Abteilung;           // as written (matched without regard to case)
    QList<QTime> Schichtbeginn;  // ascending

    bool operator==(const DepartmentShifts &) const = default;
};

struct ValiditySettings {
    int Stunden = 0;                      // 0: no window of hours
    QList<QTime> Schichtbeginn;           // ascending; empty: no shifts
    QList<DepartmentShifts> Abteilungen;  // only with shifts
    QStringList Problems;

    static constexpr int LongestHours = 168;
    static constexpr int MostShifts = 12;

    bool Shifts() const { return !Schichtbeginn.isEmpty(); }
    bool operator==(const ValiditySettings &) const = default;

    // A key of [Personenerdung]; nothing when it is missing.
    using Lookup = std::function<std::optional<QString>(const QString &key)>;
    // personenerdung: the keys of [Personenerdung]; departments: the entries of
    // [Schichtbeginn_Abteilungen] in the file's order.
    static ValiditySettings Read(const Lookup &personenerdung, const QList<QPair<QString, QString>> &departments);
    static ValiditySettings Read(const TIniFile &ini);

    // "06:00,14:00,22:00" (blanks and "6:00" allowed, any order): the starts ascending;
    // nothing, and the reason in German, for anything else.
    static std::optional<QList<QTime>> ParseStarts(const QString &text, QString *reason);
    // "06:00,14:00,22:00"
    static QString StartsText(const QList<QTime> &starts);
};

namespace ValidityKeys {
inline const QString Personenerdung = QStringLiteral("Personenerdung");
inline const QString Stunden = QStringLiteral("Gueltigkeit_Stunden");
inline const QString Gueltigkeit = QStringLiteral("Gueltigkeit");
inline const QString Schicht = QStringLiteral("Schicht");
inline const QString Schichtbeginn = QStringLiteral("Schichtbeginn");
inline const QString Abteilungen = QStringLiteral("Schichtbeginn_Abteilungen");
}  // namespace ValidityKeys
