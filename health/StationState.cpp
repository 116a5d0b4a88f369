/*
 * Turns two looks at a station into German history lines. Changes compares the looks field by
 * field and adds one line for each field whose problem state flipped. ClockChange makes the clock
 * line from a measured offset. Measurements and ChecksWaiting give the singular or plural counts
 * that the texts share. A first look is compared against an all-well state, so every problem
 * present then becomes a line.
 */
#include "health/StationState.h"

namespace StationStates {

// Only exactly 1 takes the singular, so 0 gives "0 Messungen".
QString Measurements(int count)
{
    return count == 1 ? QStringLiteral("1 Messung") : QStringLiteral("%1 Messungen").arg(count);
}

QString ChecksWaiting(int count)
{
    return count == 1 ? QStringLiteral("1 Prüfung des Prüfgeräts wartet") : QStringLiteral("%1 Prüfungen des Prüfgeräts warten").arg(count);
}

namespace {

// Turns the Latin-1 literal into the Merkmal string and bundles the four fields into one line.
StateChange line(const QDateTime &at, const char *merkmal, bool ok, const QString &text)
{
    return StateChange{at, QString::fromLatin1(merkmal), ok, text};
}

}  // namespace

QList<StateChange> Changes(const StationState &previous, const StationState &current, const QDateTime &at)
{
    QList<StateChange> changes;
    // Before the first look everything was well: what is wrong now is a change.
    StationState before = previous;
    // For a first look with the tester unplugged and 3 verdicts waiting, the lines are Start,
    // Testgeraet and Warten. A reachable database with nothing set aside adds none, because the
    // default state already says so.
    if (!previous.Known) {
        before = StationState{};
        // The struct defaults TesterConnected to false. Setting it to true here makes a missing
        // tester at the first look a change.
        before.TesterConnected = true;
        changes << line(at, "Start", true,
                        current.Version.isEmpty() ? QStringLiteral("Station gestartet")
                                                  : QStringLiteral("Station gestartet (Version %1)").arg(current.Version));
    }
    if (before.TesterConnected != current.TesterConnected)
        changes << line(at, "Testgeraet", current.TesterConnected,
                        current.TesterConnected ? QStringLiteral("Testgerät verbunden") : QStringLiteral("Testgerät nicht verbunden"));
    if (before.DatabaseReachable != current.DatabaseReachable)
        changes << line(
            at, "Datenbank", current.DatabaseReachable,
            current.DatabaseReachable ? QStringLiteral("Datenbank wieder erreichbar") : QStringLiteral("Datenbank nicht erreichbar"));
    // Only the crossing between none and some waiting makes a line. Going from 2 to 5 adds
    // nothing, and going from 0 to 3 gives "3 Messungen warten auf die Datenbank".
    if ((before.Waiting > 0) != (current.Waiting > 0)) {
        if (current.Waiting > 0)
            changes << line(
                at, "Warten", false,
                QStringLiteral("%1 %2 auf die Datenbank")
                    .arg(Measurements(current.Waiting), current.Waiting == 1 ? QStringLiteral("wartet") : QStringLiteral("warten")));
        else
            changes << line(at, "Warten", true, QStringLiteral("Alle wartenden Messungen sind gespeichert"));
    }
    // The same crossing rule as for waiting verdicts, applied to the tester's waiting checks.
    if ((before.ChecksWaiting > 0) != (current.ChecksWaiting > 0)) {
        if (current.ChecksWaiting > 0)
            changes << line(at, "PruefungWarten", false, QStringLiteral("%1 auf die Datenbank").arg(ChecksWaiting(current.ChecksWaiting)));
        else
            changes << line(at, "PruefungWarten", true, QStringLiteral("Alle Prüfungen des Prüfgeräts sind gespeichert"));
    }
    // Every increase is a problem line, so 2 to 3 reports "3 Messungen ausgesondert". Recovery is
    // told only at 0, so 3 to 1 adds nothing.
    if (current.SetAside > before.SetAside)
        changes << line(at, "Ausgesondert", false, QStringLiteral("%1 ausgesondert").arg(Measurements(current.SetAside)));
    else if (current.SetAside == 0 && before.SetAside > 0)
        changes << line(at, "Ausgesondert", true, QStringLiteral("Keine ausgesonderten Messungen mehr"));
    // Any change of the text makes a line, even from one problem to another. The text is cut to
    // 255 characters, as the row's TUERMODUL is.
    if (before.DoorProblem != current.DoorProblem) {
        if (current.DoorProblem.isEmpty())
            changes << line(at, "Tuer", true, QStringLiteral("Türmodul wieder in Ordnung"));
        else
            changes << line(at, "Tuer", false, current.DoorProblem.left(255));
    }
    return changes;
}

StateChange ClockChange(int offsetSeconds, const QDateTime &at)
{
    // An offset within ±60 s counts as accurate. Otherwise 90 gives "geht 90 s vor" and -75 gives
    // "geht 75 s nach", since a positive offset means the station is ahead.
    if (!ClockOff(offsetSeconds))
        return line(at, "Uhr", true, QStringLiteral("Uhr der Station wieder genau"));
    return line(at, "Uhr", false,
                QStringLiteral("Uhr der Station geht %1 s %2")
                    .arg(qAbs(offsetSeconds))
                    .arg(offsetSeconds > 0 ? QStringLiteral("vor") : QStringLiteral("nach")));
}

}  // namespace StationStates
