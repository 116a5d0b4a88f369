#pragma once
// The entrance features that Einstellungen.ini may switch on. Each stays off unless its
// keys are present, so a station set up without them behaves as it always did:
//
//   [Personenerdung]  Ausweisleser=J         a badge read at the main screen opens the
//                                            measurement of the employee with that number
//                     PIN=J                  after a badge or a tap the person types their
//                                            PIN before the measurement (employees/PinRule.h)
//                     Gueltigkeit_Stunden=N, or Gueltigkeit=Schicht with Schichtbeginn
//                                            how long a pass counts (ValiditySettings.h)
//   [Tuer]            Host, Port (502), Spule, Impuls_ms (1000), Einheit (1)
//                                            a pass switches this coil of a Modbus TCP
//                                            relay module on for Impuls_ms
//                     Oeffnen_Bei_Gueltigkeit=J
//                                            a badge of a person whose pass still counts
//                                            opens the door at once, without a measurement
//                                            (needs the badge reader and the door)
//
// A value that cannot be used leaves its feature off and is named in Problems (German,
// for the status line, the log and the settings writer's check).

#include "config/ValiditySettings.h"

#include <QString>
#include <QStringList>

class TIniFile;

struct DoorSettings {
    QString Host;
    int Port = 502;
    int Spule = 0;  // coil address as sent on the wire (0 = the module's first output)
    int ImpulsMs = 1000;
    int Einheit = 1;  // Modbus unit identifier

    static constexpr int DefaultPort = 502;
    static constexpr int DefaultImpulsMs = 1000;
    static constexpr int DefaultEinheit = 1;
    static constexpr int ShortestImpulsMs = 100;
    static constexpr int LongestImpulsMs = 60000;

    bool Enabled() const { return !Host.isEmpty(); }
    bool operator==(const DoorSettings &) const = default;
};

struct EntranceSettings {
    bool Ausweisleser = false;
    bool PIN = false;
    ValiditySettings Gueltigkeit;  // its problems are among Problems as well
    DoorSettings Tuer;
    // The door opens on a badge while the person's pass is valid; off unless the badge
    // reader and the door are both set up (test-each-time stays the rule).
    bool TuerBeiGueltigkeit = false;
    QStringList Problems;

    static EntranceSettings Read(const TIniFile &ini);
};

namespace EntranceKeys {
inline const QString Personenerdung = QStringLiteral("Personenerdung");
inline const QString Ausweisleser = QStringLiteral("Ausweisleser");
inline const QString PIN = QStringLiteral("PIN");
inline const QString Tuer = QStringLiteral("Tuer");
inline const QString Host = QStringLiteral("Host");
inline const QString Port = QStringLiteral("Port");
inline const QString Spule = QStringLiteral("Spule");
inline const QString Impuls = QStringLiteral("Impuls_ms");
inline const QString Einheit = QStringLiteral("Einheit");
inline const QString BeiGueltigkeit = QStringLiteral("Oeffnen_Bei_Gueltigkeit");
}  // namespace EntranceKeys
