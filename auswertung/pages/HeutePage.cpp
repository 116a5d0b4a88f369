/*
 * Builds the "Heute" page. ContentHtml picks the department from the request. makeContentHtml
 * loads today's overview, narrows it to that department and turns it into a heading, a validity
 * note, the filter form, overall counts and one section per department through departmentHtml.
 * When the context carries a recentHeute cache, the content is fetched through it under a key of
 * period and department. Otherwise it is built for each request. Render wraps the content in the
 * layout with heute.js and a no-script refresh, while Content returns the bare content for the
 * script's refresh.
 */
#include "auswertung/pages/HeutePage.h"

#include "auswertung/pages/HeuteFilter.h"
#include "auswertung/pages/Html.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/queries/TodayOverview.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "platform/Convert.h"

namespace HeutePage {
namespace {

// Maps a state to the word used as the CSS class and data-zustand of a row. NotTested breaks out
// of the switch, so it and any value not listed reach the final return.
QString stateClass(TodayState state)
{
    switch (state) {
        case TodayState::Passed:
            return QStringLiteral("bestanden");
        case TodayState::FailedOnly:
            return QStringLiteral("nicht-bestanden");
        case TodayState::Absent:
            return QStringLiteral("abwesend");
        case TodayState::NotTested:
            break;
    }
    return QStringLiteral("nicht-getestet");
}

// Serves both as the column heading and as the data-titel of each verdict cell, so the two always
// say the same.
QString verdictsHeading(bool shifts)
{
    return shifts ? QStringLiteral("Urteile der Schicht") : QStringLiteral("Urteile heute");
}

// Each count sits in a span whose data-zustand uses the same words as the row classes from
// stateClass.
QString counts(int passed, int failedOnly, int notTested, int absent)
{
    QString html = QStringLiteral(
                       "<span class=\"zahl bestanden\" data-zustand=\"bestanden\">%1</span> bestanden · "
                       "<span class=\"zahl nicht-bestanden\" data-zustand=\"nicht-bestanden\">%2</span> nur nicht bestanden · "
                       "<span class=\"zahl nicht-getestet\" data-zustand=\"nicht-getestet\">%3</span> nicht getestet")
                       .arg(passed)
                       .arg(failedOnly)
                       .arg(notTested);
    // The absent are named beside the counts, never inside them.
    if (absent > 0)
        html += QStringLiteral(" · <span class=\"zahl abwesend\" data-zustand=\"abwesend\">%1</span> abwesend").arg(absent);
    return html;
}

// e.g. 5 verdicts with 2 failed give "5 (2 nicht bestanden)", 5 with none failed give "5", and no
// verdicts give a dash.
QString verdictsText(const TodayEmployee &e)
{
    if (e.verdicts == 0)
        return QStringLiteral("–");
    if (e.failed == 0)
        return QString::number(e.verdicts);
    return QStringLiteral("%1 (%2 nicht bestanden)").arg(e.verdicts).arg(e.failed);
}

QString departmentHtml(const DepartmentToday &d, bool shifts, const ValidityRule::Period &site)
{
    // An empty department name still gets a readable heading. The escaped name fills both
    // data-abteilung and the h2, since %1 appears twice.
    const QString name = d.name.isEmpty() ? QStringLiteral("(ohne Abteilung)") : d.name;
    // A department whose shift began at another time says when.
    const QString own =
        shifts && !(d.period == site)
            ? QStringLiteral(" <span class=\"schicht\">Schicht seit %1</span>").arg(d.period.Begin.toString(QStringLiteral("hh:mm")))
            : QString();
    QString html = QStringLiteral("<section class=\"abteilung\" data-abteilung=\"%1\"><h2>%1%2</h2>").arg(HtmlEscape(name), own);
    // The meter takes the share with three decimals while the text rounds it: a share of 0.8667
    // gives value="0.867" and "87 %".
    html += QStringLiteral(
                "<p class=\"zahlen\">%1 <span class=\"anteil\"><meter min=\"0\" max=\"1\" value=\"%2\"></meter> "
                "<span data-anteil>%3</span> von %4 bestanden</span></p>")
                .arg(counts(d.passed, d.failedOnly, d.notTested, d.absent), QString::number(d.share(), 'f', 3),
                     HtmlParts::Percent(d.share()), QString::number(d.total()));
    html += QStringLiteral(
                "<div class=\"tabelle\"><table class=\"heute\"><thead><tr><th>Name</th><th>Zustand</th><th>Letztes Urteil</th>"
                "<th>%1</th></tr></thead><tbody>")
                .arg(verdictsHeading(shifts));
    // Each entry becomes one row; the name links to the person's page by id and reads "Nachname,
    // Vorname", or the last name alone.
    for (const TodayEntry &entry : d.entries) {
        const TodayEmployee &e = entry.employee;
        QString person = e.nachname;
        if (!e.vorname.isEmpty())
            person += QStringLiteral(", ") + e.vorname;
        // Absent rows show the escaped absence text instead of the state's wording, and a missing
        // last verdict shows a dash. %7 repeats the verdicts heading as the cell's data-titel.
        html += QStringLiteral(
                    "<tr class=\"%1\" data-zustand=\"%1\"><td><a href=\"/mitarbeiter?id=%2\">%3</a></td>"
                    "<td class=\"zustand\">%4</td><td data-titel=\"Letztes Urteil\">%5</td><td data-titel=\"%7\">%6</td></tr>")
                    .arg(stateClass(entry.state), QString::number(e.id), HtmlEscape(person),
                         entry.state == TodayState::Absent ? HtmlEscape(AbsenceText(e)) : TodayStateText(entry.state),
                         e.lastVerdict.isValid() ? e.lastVerdict.toString(QStringLiteral("hh:mm")) : QStringLiteral("–"), verdictsText(e),
                         verdictsHeading(shifts));
    }
    html += QStringLiteral("</tbody></table></div></section>");
    return html;
}

}  // namespace

namespace {

QString makeContentHtml(const PageContext &context, const QString &chosen)
{
    const ValidityRules &validity = context.validity;
    // The whole overview is built first and kept, because the filter form below is fed from it
    // rather than from the narrowed one.
    const TodayOverview whole =
        TodayOverview::Build(TodayOverview::Load(context.queries, validity, context.now, context.AbsenceKinds()), context.now, validity);
    bool found = false;
    // found reports whether the chosen department was found. It decides the notice, the form's
    // preselection and the label of the overall line further down.
    const TodayOverview overview = HeuteFilter::Only(whole, chosen, found);
    // With nobody counted the share is 0 instead of a division by zero, shown as "0 %".
    const double share = overview.total() == 0 ? 0.0 : double(overview.passed) / double(overview.total());
    // The site's period containing now. Its Begin and Day feed the heading, and each department's
    // period is compared with it.
    const ValidityRule::Period site = validity.Site().PeriodOf(context.now);
    // With shifts the page is about the shift of now; one that began yesterday evening
    // belongs to yesterday.
    const QString heading =
        overview.shifts
            ? QStringLiteral("Diese Schicht, seit %1 (%2)").arg(site.Begin.toString(QStringLiteral("hh:mm")), DateToStr(site.Day))
            : QStringLiteral("Heute, %1").arg(DateToStr(context.now.date()));
    QString html = QStringLiteral(
                       "<div class=\"kopfzeile\"><h1>%1</h1><p class=\"stand\">Stand: <span id=\"stand\">%2</span>"
                       " · aktualisiert sich alle 10 Sekunden <span id=\"verbindung\" class=\"verbindung\" hidden></span>"
                       " · <a href=\"/heute.csv\">%3 als CSV</a></p></div>")
                       .arg(HtmlEscape(heading), DateTimeToStr(context.now),
                            overview.shifts ? QStringLiteral("Schichtübersicht") : QStringLiteral("Tagesübersicht"));
    if (overview.shifts) {
        // Lists the site's shift starts, then each configured department's as "; name: starts".
        // Every comma gets a following space, e.g. "06:00,14:00" becomes "06:00, 14:00".
        QString starts = ValiditySettings::StartsText(validity.Site().ShiftStarts()).replace(QLatin1Char(','), QStringLiteral(", "));
        for (const QString &department : validity.Departments())
            starts += QStringLiteral("; %1: %2")
                          .arg(department, ValiditySettings::StartsText(validity.For(department).ShiftStarts()))
                          .replace(QLatin1Char(','), QStringLiteral(", "));
        html += QStringLiteral("<p class=\"gueltigkeit\">„bestanden“ heißt: in dieser Schicht bestanden (Schichtbeginn %1).</p>")
                    .arg(HtmlEscape(starts));
    } else if (validity.Site().ValidHours() > 0) {
        const int hours = validity.Site().ValidHours();
        html += QStringLiteral("<p class=\"gueltigkeit\">„bestanden“ heißt: die letzte bestandene Prüfung ist jünger als %1.</p>")
                    .arg(hours == 1 ? QStringLiteral("eine Stunde") : QStringLiteral("%1 Stunden").arg(hours));
    }
    // A department that was not found is not preselected, so the form gets an empty choice.
    html += HeuteFilter::Form(whole, found ? chosen : QString());
    // A department was asked for but HeuteFilter::Only did not find it.
    if (!chosen.isEmpty() && !found)
        html += PageLayout::Notices(
            {QStringLiteral("In der Abteilung „%1“ ist heute niemand mit ESD-Prüfung; es werden alle Abteilungen gezeigt.").arg(chosen)});
    // The label goes into %4, so the markup from counts fills %1 first.
    html += QStringLiteral("<p class=\"gesamt\" id=\"gesamt\">%4: %1 · <strong>%2</strong> von %3 bestanden</p>")
                .arg(counts(overview.passed, overview.failedOnly, overview.notTested, overview.absent), HtmlParts::Percent(share),
                     QString::number(overview.total()),
                     found ? QStringLiteral("Abteilung %1").arg(HtmlEscape(chosen)) : QStringLiteral("Alle Abteilungen"));
    if (overview.departments.isEmpty())
        html += PageLayout::Notices({QStringLiteral("Keine Mitarbeiter mit ESD-Prüfung in den Abteilungen der Station.")});
    // The wrapper is written even when there are no departments.
    html += QStringLiteral("<div class=\"abteilungen\">");
    for (const DepartmentToday &department : overview.departments)
        html += departmentHtml(department, overview.shifts, site);
    html += QStringLiteral("</div>");
    return html;
}

}  // namespace

QString ContentHtml(const PageContext &context)
{
    bool given = false;
    const QString department = HeuteFilter::Chosen(context.request, context.fields, context.viewer.user, given);
    // Without a cache each request builds its own content.
    if (!context.recentHeute)
        return makeContentHtml(context, department);
    // The same for every user of a department: the wall displays of a factory share one.
    return context.recentHeute->Get(TodayOverview::PeriodKey(context.validity, context.now) + QLatin1Char('\n') + department,
                                    context.monotonicMs, [&] { return makeContentHtml(context, department); });
}

WebResponse Content(const PageContext &context)
{
    WebResponse response;
    // Only the content, as UTF-8, with no layout around it.
    response.body = ContentHtml(context).toUtf8();
    return response;
}

WebResponse Render(const PageContext &context)
{
    PageParts parts;
    // The title follows the viewer's shifts setting, while the content heading follows the
    // overview's shifts flag.
    parts.title = context.viewer.shifts ? QStringLiteral("Diese Schicht") : QStringLiteral("Heute");
    parts.active = QStringLiteral("heute");
    parts.viewer = context.viewer;
    parts.html = ContentHtml(context);
    parts.scripts = {QStringLiteral("heute.js")};
    // Without scripts the page still refreshes itself.
    parts.headHtml = QStringLiteral("<noscript><meta http-equiv=\"refresh\" content=\"10\"></noscript>");
    WebResponse response = PageLayout::Page(parts);
    // A department chosen on the page is kept for the user's next visit.
    bool given = false;
    // Chosen is asked again here only for given, which decides whether the choice is written to a
    // cookie.
    const QString department = HeuteFilter::Chosen(context.request, context.fields, context.viewer.user, given);
    if (given)
        response.AddHeader("Set-Cookie",
                           HeuteFilter::Remember(context.viewer.user, department, context.settings && context.settings->secureCookies));
    return response;
}

}  // namespace HeutePage
