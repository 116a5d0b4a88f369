#pragma once
// What is wrong with a station, in the words of the Stationen page and the alert mails,
// and which of it has gone on long enough to alert somebody.

#include "auswertung/queries/StationQueries.h"
#include "auswertung/settings/StationThresholds.h"

#include <QList>
#include <QString>

enum class StationProblemKind { Still, Testgeraet, Warten, Ausgesondert, Uhr, Datenbank, Tuer, PruefungWarten, Zertifikat };

struct StationProblem {
    StationProblemKind kind;
    bool alerts = false;  // past its threshold: the page shows it red, a mail goes out
    QString text;
};

namespace StationStatus {

// The server certificate's end is shown this many days ahead, so that it is renewed in time.
constexpr int kCertificateWarningDays = 30;

// In the order the page shows them; empty when all is well.
QList<StationProblem> Problems(const StationInfo &station, const StationThresholds &thresholds);

enum class Level { Ok, Warning, Fault };
Level LevelOf(const QList<StationProblem> &problems);

// "12 min", "2 h 5 min", "3 Tagen" (after "seit").
QString Since(int seconds);

// The key of the alert kind in settings and logs: "Still", "Testgeraet", ...
QString KindKey(StationProblemKind kind);

}  // namespace StationStatus
