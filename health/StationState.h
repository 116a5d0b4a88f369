#pragma once
// What a station tells about itself (ESD_STATIONEN), and the changes between two looks at
// it as the lines of its history (ESD_STATIONEN_VERLAUF), in German.

#include <QDateTime>
#include <QList>
#include <QString>

struct StationState {
    bool Known = false;  // false before the first look: every problem counts as a change
    QString Station;
    QString Version;
    QDateTime GestartetAm;  // the station's clock
    bool TesterConnected = false;
    bool DatabaseReachable = true;
    int Waiting = 0;               // verdicts not in the database yet (journal and memory)
    QDateTime OldestWaiting;       // the station's clock; invalid when none waits
    int SetAside = 0;              // refused for good or damaged, waiting for an administrator
    int ChecksWaiting = 0;         // checks of the tester not in the database yet (outbox and memory)
    QDateTime OldestCheckWaiting;  // the station's clock; invalid when none waits
    QString DoorProblem;           // empty while the door module is well (or there is none)
    QDateTime LastVerdictAt;       // the station's clock; invalid before the first verdict

    // The values of the row differ (the ages of what waits aside).
    bool operator==(const StationState &) const = default;
};

// One line of the history.
struct StateChange {
    QDateTime At;     // the station's clock
    QString Merkmal;  // what changed: "Start", "Testgeraet", "Datenbank", "Warten", "Ausgesondert", "Tuer", "Uhr",
                      // "PruefungWarten"
    bool InOrdnung = true;
    QString Text;

    bool operator==(const StateChange &) const = default;
};

namespace StationStates {

// The lines that tell how current differs from previous, at the moment at. A first look
// (previous not Known) tells the start and every problem there is.
QList<StateChange> Changes(const StationState &previous, const StationState &current, const QDateTime &at);

// The station's clock against the server's; more than this is flagged and alerted.
constexpr int kClockToleranceSeconds = 60;
// The line for a clock that went off (or back within the tolerance).
StateChange ClockChange(int offsetSeconds, const QDateTime &at);
inline bool ClockOff(int offsetSeconds)
{
    return offsetSeconds > kClockToleranceSeconds || offsetSeconds < -kClockToleranceSeconds;
}

// "1 Messung" / "3 Messungen"
QString Measurements(int count);
// "1 Prüfung des Prüfgeräts wartet" / "2 Prüfungen des Prüfgeräts warten"
QString ChecksWaiting(int count);

}  // namespace StationStates
