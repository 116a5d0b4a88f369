#pragma once
// The tester's periodic check against reference resistors ("Prüfgerät prüfen"), from
// Einstellungen.ini. It stays off unless the section names who may run it:
//
//   [Pruefgeraet]  Pruefer=4711,4712      personnel numbers allowed to check the tester
//                  Sollwert_Schuhe=750k   the reference resistor for each shoe
//                  Toleranz_Schuhe=10     allowed deviation of the reading, in per cent
//                  Sollwert_Armband=35M   the reference resistor for the wrist strap
//                  Toleranz_Armband=10
//                  Intervall_Tage=30      the check is due again after this many days
//
// Resistances are read as Resistance::ParseOhms reads them (750000, 7.5E5, 750k, 35M).
// A value that cannot be used leaves the check off and is named in Problems (German, for
// the status line, the log and the settings writer's check).

#include <QString>
#include <QStringList>

class TIniFile;

struct VerificationSettings {
    static constexpr double DefaultSollSchuheOhm = 750e3;
    static constexpr double DefaultSollArmbandOhm = 35e6;
    static constexpr double DefaultToleranzProzent = 10;
    static constexpr int DefaultIntervallTage = 30;
    static constexpr int LongestIntervallTage = 3650;

    QStringList Pruefer;
    double SollSchuheOhm = DefaultSollSchuheOhm;
    double ToleranzSchuhe = DefaultToleranzProzent;
    double SollArmbandOhm = DefaultSollArmbandOhm;
    double ToleranzArmband = DefaultToleranzProzent;
    int IntervallTage = DefaultIntervallTage;
    QStringList Problems;

    bool Enabled() const { return !Pruefer.isEmpty(); }
    bool MayVerify(const QString &personalnummer) const;

    static VerificationSettings Read(const TIniFile &ini);
};

namespace VerificationKeys {
inline const QString Pruefgeraet = QStringLiteral("Pruefgeraet");
inline const QString Pruefer = QStringLiteral("Pruefer");
inline const QString SollSchuhe = QStringLiteral("Sollwert_Schuhe");
inline const QString ToleranzSchuhe = QStringLiteral("Toleranz_Schuhe");
inline const QString SollArmband = QStringLiteral("Sollwert_Armband");
inline const QString ToleranzArmband = QStringLiteral("Toleranz_Armband");
inline const QString Intervall = QStringLiteral("Intervall_Tage");
}  // namespace VerificationKeys
