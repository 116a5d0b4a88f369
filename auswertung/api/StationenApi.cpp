/*
 * Builds the JSON answer of the stations endpoint from two independent reads of the call's
 * database. Each station row from StationQueries gets its problem list and overall level from
 * StationStatus, judged against the station thresholds in the settings. Each tester's latest check
 * becomes its own object. Both lists go out together with status 200.
 */
#include "auswertung/api/StationenApi.h"

#include "auswertung/api/ApiJson.h"
#include "auswertung/queries/StationQueries.h"
#include "auswertung/queries/StationStatus.h"
#include "auswertung/queries/TesterChecks.h"
#include "auswertung/settings/AuswertungSettings.h"

#include <QJsonArray>
#include <QJsonObject>

namespace StationenApi {
namespace {

// Only Ok and Warning have their own text. Fault breaks out of the switch, and any value outside
// the enum matches no case, so both end at "stoerung".
QString levelText(StationStatus::Level level)
{
    switch (level) {
        case StationStatus::Level::Ok:
            return QStringLiteral("ok");
        case StationStatus::Level::Warning:
            return QStringLiteral("warnung");
        case StationStatus::Level::Fault:
            break;
    }
    return QStringLiteral("stoerung");
}

// A negative count is sent as JSON null instead of a number, so -1 gives null while 0 stays 0.
QJsonValue secondsOrNull(int seconds)
{
    return seconds < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(seconds);
}

// The problems are computed once and used for both the list and the overall level, so "zustand"
// always agrees with "probleme" in the same object.
QJsonObject station(const StationInfo &s, const StationThresholds &thresholds)
{
    const QList<StationProblem> problems = StationStatus::Problems(s, thresholds);
    QJsonArray problemList;
    for (const StationProblem &p : problems)
        problemList.append(QJsonObject{{QStringLiteral("art"), StationStatus::KindKey(p.kind)},
                                       {QStringLiteral("meldet"), p.alerts},
                                       {QStringLiteral("text"), p.text}});
    return QJsonObject{
        {QStringLiteral("station"), s.station},
        {QStringLiteral("zustand"), levelText(StationStatus::LevelOf(problems))},
        {QStringLiteral("probleme"), problemList},
        {QStringLiteral("version"), s.version},
        {QStringLiteral("gestartetAm"), ApiJson::Time(s.gestartetAm)},
        {QStringLiteral("letztesLebenszeichen"), ApiJson::Time(s.lastSeen)},
        {QStringLiteral("stillSekunden"), s.silentSeconds},
        {QStringLiteral("testgeraetVerbunden"), s.testerConnected},
        {QStringLiteral("datenbankErreichbar"), s.databaseReachable},
        {QStringLiteral("wartendeMessungen"), s.waiting},
        {QStringLiteral("aeltesteWartendeSekunden"), secondsOrNull(s.waitingSeconds)},
        {QStringLiteral("ausgesondert"), s.setAside},
        {QStringLiteral("wartendePruefungen"), s.checksWaiting},
        {QStringLiteral("tuer"), s.doorProblem},
        {QStringLiteral("letzteMessung"), ApiJson::Time(s.lastVerdict)},
        {QStringLiteral("uhrAbweichungSekunden"), s.clockOffsetSeconds},
    };
}

QJsonObject check(const TesterCheckInfo &c)
{
    return QJsonObject{
        {QStringLiteral("pruefgeraet"), c.pruefgeraet},
        {QStringLiteral("station"), c.station},
        {QStringLiteral("letztePruefung"), ApiJson::Time(c.lastAt)},
        {QStringLiteral("bestanden"), c.lastPassed},
        {QStringLiteral("faelligAm"), ApiJson::Time(c.DueAt())},
        {QStringLiteral("ueberfaellig"), c.Overdue()},
        {QStringLiteral("text"), c.StatusText()},
    };
}

}  // namespace

WebResponse Stationen(const ApiCall &call)
{
    // The thresholds are taken from the settings on each request and applied to every station of
    // this answer.
    const StationThresholds &thresholds = call.services.Settings().stations;
    QJsonArray stations, checks;
    for (const StationInfo &s : StationQueries::Stations(*call.database))
        stations.append(station(s, thresholds));
    // The tester checks do not depend on the station loop; an empty list gives an empty
    // "pruefgeraete" array.
    for (const TesterCheckInfo &c : TesterChecks::Latest(*call.database))
        checks.append(check(c));
    return ApiJson::Json(200, QJsonObject{{QStringLiteral("stationen"), stations}, {QStringLiteral("pruefgeraete"), checks}});
}

}  // namespace StationenApi
