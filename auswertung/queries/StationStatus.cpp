/*
 * Turns a StationInfo into the list of problems shown for a station, each marked with whether it
 * alerts, and condenses such a list into a level. Problems compares the server-measured ages in
 * StationInfo with thresholds given in minutes. It uses Since for every duration text and the
 * fixed kCertificateWarningDays for the certificate. LevelOf reads only the alerts flags, and
 * KindKey names each kind for settings and logs.
 */
#include "auswertung/queries/StationStatus.h"

#include "health/StationState.h"

namespace StationStatus {

// Negative seconds count as 0 and minutes are floored. For example, 7500 s is 125 min, shown as "2
// h 5 min", and 3600 s gives "1 h". From 48 hours on only whole days count, so 200000 s (3333 min)
// gives "2 Tagen".
QString Since(int seconds)
{
    const int minutes = qMax(0, seconds) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes < 48 * 60)
        return minutes % 60 == 0 ? QStringLiteral("%1 h").arg(minutes / 60)
                                 : QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("%1 Tagen").arg(minutes / (24 * 60));
}

QList<StationProblem> Problems(const StationInfo &s, const StationThresholds &t)
{
    QList<StationProblem> problems;
    // Thresholds are in minutes and ages in seconds, hence the factor 60; reaching the threshold
    // exactly already alerts.
    if (s.silentSeconds >= t.silentMinutes * 60)
        problems << StationProblem{StationProblemKind::Still, true,
                                   QStringLiteral("seit %1 kein Lebenszeichen").arg(Since(s.silentSeconds))};
    // A disconnected tester is always listed, but it alerts only once the threshold has been
    // reached.
    if (!s.testerConnected) {
        // A tester that was never seen connected counts as unplugged since the start.
        const bool long_enough = s.testerSinceSeconds < 0 || s.testerSinceSeconds >= t.testerMinutes * 60;
        problems << StationProblem{StationProblemKind::Testgeraet, long_enough, QStringLiteral("Testgerät nicht verbunden")};
    }
    if (s.waiting > 0) {
        const QString what = s.waiting == 1 ? QStringLiteral("1 Messung wartet") : QStringLiteral("%1 Messungen warten").arg(s.waiting);
        // A waitingSeconds of -1 counts as 0, which alerts only with a threshold of 0 minutes.
        const int age = qMax(0, s.waitingSeconds);
        problems << StationProblem{StationProblemKind::Warten, age >= t.waitingMinutes * 60,
                                   QStringLiteral("%1 seit %2").arg(what, Since(age))};
    }
    // Shown, not alerted: what keeps a check from the database keeps the verdicts too.
    if (s.checksWaiting > 0)
        problems << StationProblem{StationProblemKind::PruefungWarten, false,
                                   QStringLiteral("%1 seit %2 auf die Datenbank")
                                       .arg(StationStates::ChecksWaiting(s.checksWaiting), Since(qMax(0, s.checksWaitingSeconds)))};
    // Set-aside measurements alert at once, with no threshold.
    if (s.setAside > 0)
        problems << StationProblem{
            StationProblemKind::Ausgesondert, true,
            s.setAside == 1 ? QStringLiteral("1 Messung ausgesondert") : QStringLiteral("%1 Messungen ausgesondert").arg(s.setAside)};
    // ClockOff decides whether the offset is too large; the text gives its size and direction,
    // e.g. an offset of -5 reads "Uhr geht 5 s nach".
    if (StationStates::ClockOff(s.clockOffsetSeconds))
        problems << StationProblem{StationProblemKind::Uhr, true,
                                   QStringLiteral("Uhr geht %1 s %2")
                                       .arg(qAbs(s.clockOffsetSeconds))
                                       .arg(s.clockOffsetSeconds > 0 ? QStringLiteral("vor") : QStringLiteral("nach"))};
    // Database and door problems are listed but never alert.
    if (!s.databaseReachable)
        problems << StationProblem{StationProblemKind::Datenbank, false, QStringLiteral("Datenbank zeitweise nicht erreichbar")};
    if (!s.doorProblem.isEmpty())
        problems << StationProblem{StationProblemKind::Tuer, false, s.doorProblem};
    // Shown, not alerted: a month ahead there is time; once it has run out the stations
    // cannot reach the server and fall silent, which alerts.
    if (s.certificateExpiry.isValid() && s.certificateSecondsLeft < kCertificateWarningDays * 24 * 3600) {
        // The date is shown in local time, though the expiry is held in UTC. Days are truncated:
        // 90000 s left is 1 day, "in 1 Tag", and 3000 s is 0, "heute". Zero or less reads as
        // expired. The 30-day window is 2592000 s.
        const QString date = s.certificateExpiry.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
        const int days = s.certificateSecondsLeft / (24 * 3600);
        problems << StationProblem{StationProblemKind::Zertifikat, false,
                                   s.certificateSecondsLeft <= 0
                                       ? QStringLiteral("Zertifikat des Datenbankservers ist am %1 abgelaufen").arg(date)
                                       : QStringLiteral("Zertifikat des Datenbankservers läuft am %1 ab (%2)")
                                             .arg(date, days == 0   ? QStringLiteral("heute")
                                                        : days == 1 ? QStringLiteral("in 1 Tag")
                                                                    : QStringLiteral("in %1 Tagen").arg(days))};
    }
    return problems;
}

// The first alerting problem returns Fault at once. Otherwise any problem makes the level Warning,
// and an empty list stays Ok.
Level LevelOf(const QList<StationProblem> &problems)
{
    Level level = Level::Ok;
    for (const StationProblem &p : problems) {
        if (p.alerts)
            return Level::Fault;
        level = Level::Warning;
    }
    return level;
}

QString KindKey(StationProblemKind kind)
{
    switch (kind) {
        case StationProblemKind::Still:
            return QStringLiteral("Still");
        case StationProblemKind::Testgeraet:
            return QStringLiteral("Testgeraet");
        case StationProblemKind::Warten:
            return QStringLiteral("Warten");
        case StationProblemKind::Ausgesondert:
            return QStringLiteral("Ausgesondert");
        case StationProblemKind::Uhr:
            return QStringLiteral("Uhr");
        case StationProblemKind::Zertifikat:
            return QStringLiteral("Zertifikat");
        case StationProblemKind::Datenbank:
            return QStringLiteral("Datenbank");
        case StationProblemKind::PruefungWarten:
            return QStringLiteral("PruefungWarten");
        case StationProblemKind::Tuer:
            break;
    }
    // Tuer leaves the switch so that the function returns on every path, and any value the switch
    // does not name also maps to "Tuer".
    return QStringLiteral("Tuer");
}

}  // namespace StationStatus
