#pragma once
// The checks of the stations' testers against their reference resistors (written by the
// stations into ESD_PRUEFGERAET_PRUEFUNG and ESD_PRUEFGERAET_MESSWERTE): each tester's last
// check and when the next one is due, and the history of the checks. Times are the
// database server's; whether a check is overdue is told against the server's clock too.
//
// A check is due again IntervallTage (as the station had it set when the check passed)
// after the last check that passed; a tester whose checks all failed is overdue at once.
//
// A tester has no identity of its own and takes its station's name. One that was never
// checked is known from its station's heartbeat: a station that has reported its tester
// connected (its row now, or any line of its history) has a tester in use, and with no
// check on record that tester is overdue at once — the control standards ask for a check
// before use. A station that never saw a tester has none to check.

#include <QDateTime>
#include <QList>
#include <QString>

class TMyConnection;

struct TesterCheckInfo {
    QString pruefgeraet;
    QString station;
    QDateTime lastAt;  // the last check, passed or not
    bool lastPassed = false;
    QString lastPruefer;
    QDateTime lastPassedAt;  // the last check that passed; invalid: none did
    int intervallTage = 0;   // of the last check that passed
    QDateTime now;           // the server's clock when this was read

    bool NeverChecked() const { return !lastAt.isValid(); }
    // Invalid when no check ever passed.
    QDateTime DueAt() const { return lastPassedAt.isValid() ? lastPassedAt.addDays(intervallTage) : QDateTime(); }
    bool Overdue() const { return !lastPassedAt.isValid() || now > DueAt(); }
    // "fällig am 05.02.2027", "seit 3 Tagen überfällig (fällig am 05.02.2027)", ...
    QString StatusText() const;
};

struct TesterCheckEntry {
    QDateTime at;
    QString pruefgeraet;
    QString station;
    QString pruefer;
    bool passed = false;
    QString readings;  // "Schuh links 7.6E5 (i. O.); Schuh rechts OVR (außerhalb); ..."
};

namespace TesterChecks {

// Each tester's last check, and each tester in use that was never checked, by name;
// empty when there is none (noTable set when the database has no such table yet).
// Raises EMyError otherwise.
QList<TesterCheckInfo> Latest(TMyConnection &connection, bool *noTable = nullptr);
// The checks, newest first, at most limit.
QList<TesterCheckEntry> History(TMyConnection &connection, int limit);

}  // namespace TesterChecks
