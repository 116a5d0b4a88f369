#include "auswertung/pages/StationenPage.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/pages/TesterChecksSection.h"
#include "auswertung/queries/DoorLog.h"
#include "auswertung/queries/StationQueries.h"
#include "auswertung/queries/StationStatus.h"
#include "auswertung/queries/TesterChecks.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "platform/Convert.h"

namespace StationenPage {
namespace {

QString levelClass(StationStatus::Level level)
{
    switch (level) {
        case StationStatus::Level::Ok:
            return QStringLiteral("gut");
        case StationStatus::Level::Warning:
            return QStringLiteral("warnung");
        case StationStatus::Level::Fault:
            break;
    }
    return QStringLiteral("stoerung");
}

QString moment(const QDateTime &at)
{
    return at.isValid() ? HtmlEscape(DateTimeToStr(at)) : QStringLiteral("–");
}

QString clockText(int offset)
{
    if (offset == 0)
        return QStringLiteral("genau");
    return QStringLiteral("%1 s %2").arg(qAbs(offset)).arg(offset > 0 ? QStringLiteral("vor") : QStringLiteral("nach"));
}

// How the station reaches the database: encrypted (the cipher as its title) or not.
QString encryptionText(const StationInfo &s)
{
    if (s.encryption.isEmpty())
        return QStringLiteral("<span class=\"warnung\">unverschlüsselt</span>");
    return QStringLiteral("<span title=\"%1\">TLS</span>").arg(HtmlEscape(s.encryption));
}

QString stationLine(const StationInfo &s, const StationThresholds &thresholds)
{
    const QList<StationProblem> problems = StationStatus::Problems(s, thresholds);
    const QString level = levelClass(StationStatus::LevelOf(problems));
    QString words;
    if (problems.isEmpty()) {
        words = QStringLiteral("<span class=\"gut\">in Ordnung</span>");
    } else {
        for (const StationProblem &p : problems)
            words += QStringLiteral("<span class=\"%1\" data-art=\"%2\">%3</span>")
                         .arg(p.alerts ? QStringLiteral("stoerung") : QStringLiteral("warnung"), StationStatus::KindKey(p.kind),
                              HtmlEscape(p.text));
    }
    return QStringLiteral(
               "<tr class=\"station %1\" data-station=\"%2\"><td class=\"name\">%2</td><td class=\"zustand\">%3</td>"
               "<td data-titel=\"Zuletzt gemeldet\">%4</td><td data-titel=\"Letzte Messung\">%5</td>"
               "<td data-titel=\"Uhr\">%6</td><td data-titel=\"Datenbank\" class=\"verbindung\">%9</td><td data-titel=\"Version\">%7</td>"
               "<td data-titel=\"Gestartet\">%8</td></tr>")
        .arg(level, HtmlEscape(s.station), words, moment(s.lastSeen), moment(s.lastVerdict), clockText(s.clockOffsetSeconds),
             HtmlEscape(s.version), moment(s.gestartetAm), encryptionText(s));
}

QString historyHtml(const QList<StationEvent> &events)
{
    QString html = QStringLiteral("<section class=\"verlauf\"><h2>Verlauf der letzten %1 Tage</h2>").arg(kHistoryDays);
    if (events.isEmpty())
        return html + QStringLiteral("<p class=\"erklaerung\">Keine Änderungen in dieser Zeit.</p></section>");
    html += QStringLiteral(
        "<div class=\"tabelle\"><table class=\"stationen-verlauf\"><thead><tr><th>Zeit</th><th>Station</th><th>Meldung</th>"
        "</tr></thead><tbody>");
    for (const StationEvent &e : events) {
        html +=
            QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td class=\"meldung\">%4</td></tr>")
                .arg(e.ok ? QStringLiteral("gut") : QStringLiteral("stoerung"), moment(e.at), HtmlEscape(e.station), HtmlEscape(e.text));
    }
    html += QStringLiteral("</tbody></table></div>");
    if (events.size() >= kHistoryLines)
        html += QStringLiteral("<p class=\"erklaerung\">Es werden die neuesten %1 Änderungen gezeigt.</p>").arg(kHistoryLines);
    return html + QStringLiteral("</section>");
}

// How often each station's door opened on a valid pass, without names: who went in shows
// on the person's page, where the view is logged.
QString doorOpeningsHtml(const QList<StationDoorOpenings> &stations)
{
    if (stations.isEmpty())
        return QString();
    QString html =
        QStringLiteral(
            "<h2>Tür geöffnet ohne Messung</h2><p>Wie oft ein Ausweis die Tür auf eine noch gültige Prüfung geöffnet hat (letzte "
            "%1 Tage).</p><div class=\"tabelle\"><table id=\"tueroeffnungen\"><thead><tr><th>Station</th><th>Heute</th>"
            "<th>Zuletzt</th></tr></thead><tbody>")
            .arg(kHistoryDays);
    for (const StationDoorOpenings &s : stations)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(HtmlEscape(s.station), QString::number(s.today), HtmlEscape(DateTimeToStr(s.last)));
    return html + QStringLiteral("</tbody></table></div>");
}

}  // namespace

WebResponse Render(const PageContext &context)
{
    const StationThresholds thresholds = context.settings ? context.settings->stations : StationThresholds{};
    TMyConnection &connection = context.queries.Connection();
    bool noTable = false;
    const QList<StationInfo> stations = StationQueries::Stations(connection, &noTable);

    QString html = QStringLiteral(
                       "<div class=\"kopfzeile\"><h1>Stationen</h1><p class=\"stand\">Stand: %1 · aktualisiert sich alle 30 "
                       "Sekunden</p></div>")
                       .arg(HtmlEscape(DateTimeToStr(context.now)));
    if (noTable) {
        html += PageLayout::Notices(
            {QStringLiteral("Die Datenbank kennt die Tabelle der Stationen noch nicht: bitte mit „schwellwacht-datenbank upgrade“ auf den "
                            "neuesten Stand bringen.")});
    } else if (stations.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Noch keine Station hat sich gemeldet.")});
    } else {
        html += QStringLiteral(
            "<div class=\"tabelle\"><table class=\"stationen\"><thead><tr><th>Station</th><th>Zustand</th><th>Zuletzt gemeldet</th>"
            "<th>Letzte Messung</th><th>Uhr</th><th>Datenbank</th><th>Version</th><th>Gestartet</th></tr></thead><tbody>");
        for (const StationInfo &s : stations)
            html += stationLine(s, thresholds);
        html += QStringLiteral("</tbody></table></div>");
    }
    if (!noTable) {
        QStringList names;
        for (const StationInfo &s : stations)
            names << s.station;
        bool noCheckTable = false;
        const QList<TesterCheckInfo> testers = TesterChecks::Latest(connection, &noCheckTable);
        if (!noCheckTable)
            html += TesterChecksSection::Html(testers, TesterChecks::History(connection, TesterChecksSection::kHistoryLines), names);
    }
    html += doorOpeningsHtml(DoorLog::PerStation(connection, context.now.date(), context.now.date().addDays(-kHistoryDays)));
    html += historyHtml(StationQueries::History(connection, kHistoryDays, kHistoryLines));

    PageParts parts;
    parts.title = QStringLiteral("Stationen");
    parts.active = QStringLiteral("stationen");
    parts.viewer = context.viewer;
    parts.html = html;
    parts.headHtml = QStringLiteral("<meta http-equiv=\"refresh\" content=\"30\">");
    return PageLayout::Page(parts);
}

}  // namespace StationenPage
