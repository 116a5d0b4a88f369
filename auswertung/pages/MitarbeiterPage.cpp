/*
 * Serves the employee pages: without an id a search form with a result list, and with a valid id
 * that person's history. history loads the person, settles the date range, records the view and
 * only then fetches the rows. The rows feed a plot, a weekly share table and a verdict table, with
 * the door openings from DoorLog listed between them. The plot data goes into the page as JSON
 * inside a script element.
 */
#include "auswertung/pages/MitarbeiterPage.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/pages/ValueText.h"
#include "auswertung/queries/DoorLog.h"
#include "auswertung/queries/LogFilter.h"
#include "auswertung/queries/WeekStats.h"
#include "platform/Convert.h"

#include <QJsonArray>
#include <QJsonObject>

namespace MitarbeiterPage {
namespace {

QString personName(const EmployeeInfo &e)
{
    // Gives "Nachname, Vorname", or the last name alone when there is no first name.
    return e.vorname.isEmpty() ? e.nachname : e.nachname + QStringLiteral(", ") + e.vorname;
}

QString lastPass(const EmployeeInfo &e)
{
    // An unset time gives "nie".
    return e.lastMeasured.isValid() ? DateTimeToStr(e.lastMeasured) : QStringLiteral("nie");
}

WebResponse search(const PageContext &context)
{
    const QString text = context.fields.Value(QStringLiteral("suche"));
    const QString abteilung = context.fields.Value(QStringLiteral("abteilung"));
    // One more than is shown is fetched so the page can tell the list was cut. The notice then
    // appears and the loop stops at MaxSearchResults.
    const QList<EmployeeInfo> found = context.queries.FindEmployees(text, abteilung, MaxSearchResults + 1);

    QString html = QStringLiteral("<h1>Mitarbeiter</h1><form class=\"filter\" method=\"get\" action=\"/mitarbeiter\">");
    html += QStringLiteral("<label>Name oder Personalnummer <input type=\"search\" name=\"suche\" value=\"%1\" autofocus></label>")
                .arg(HtmlEscape(text));
    html += QStringLiteral("<label>Abteilung <select name=\"abteilung\">%1</select></label>")
                .arg(HtmlParts::DepartmentOptions(context.queries.Departments(), abteilung));
    html += QStringLiteral("<button type=\"submit\">Suchen</button></form>");
    if (found.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Niemand gefunden.")});
    } else {
        if (found.size() > MaxSearchResults)
            html += PageLayout::Notices(
                {QStringLiteral("Es werden die ersten %1 Treffer gezeigt; bitte die Suche eingrenzen.").arg(MaxSearchResults)});
        html += QStringLiteral(
            "<div class=\"tabelle\"><table id=\"mitarbeiterliste\"><thead><tr><th>Name</th><th>Abteilung</th>"
            "<th>Personalnummer</th><th>Letzte bestandene Prüfung</th><th>Auf der Station</th></tr></thead><tbody>");
        for (int i = 0; i < found.size() && i < MaxSearchResults; ++i) {
            const EmployeeInfo &e = found.at(i);
            html += QStringLiteral("<tr><td><a href=\"/mitarbeiter?id=%1\">%2</a></td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>")
                        .arg(QString::number(e.id), HtmlEscape(personName(e)), HtmlEscape(e.abteilung), HtmlEscape(e.personalnummer),
                             lastPass(e), e.listed ? QStringLiteral("ja") : QStringLiteral("nein"));
        }
        html += QStringLiteral("</tbody></table></div>");
    }
    PageParts parts;
    parts.title = QStringLiteral("Mitarbeiter");
    parts.active = QStringLiteral("mitarbeiter");
    parts.viewer = context.viewer;
    parts.html = html;
    return PageLayout::Page(parts);
}

// Plot data: x in seconds since 1970 (uPlot's unit), readings in ohms or null.
QJsonDocument plotData(const QList<LogRow> &rows)
{
    // All arrays are parallel: index i of each belongs to rows[i].
    QJsonArray x, left, right, strap, leftOver, rightOver, strapOver, passed;
    const auto reading = [](const QString &text, QJsonArray &values, QJsonArray &over) {
        const Reading r = Reading::Parse(text);
        // Only readings in ohms give a number and all others give null; over-range is flagged in
        // its own array at the same index.
        values.append(r.kind == Reading::Kind::Ohms ? QJsonValue(r.ohms) : QJsonValue());
        over.append(r.kind == Reading::Kind::OverRange);
    };
    for (const LogRow &row : rows) {
        // Seconds since the epoch, stored as a JSON number.
        x.append(double(row.zeit.toSecsSinceEpoch()));
        reading(row.schuhL, left, leftOver);
        reading(row.schuhR, right, rightOver);
        reading(row.armband, strap, strapOver);
        passed.append(row.passed);
    }
    QJsonObject data;
    data.insert(QStringLiteral("x"), x);
    data.insert(QStringLiteral("schuhLinks"), left);
    data.insert(QStringLiteral("schuhRechts"), right);
    data.insert(QStringLiteral("armband"), strap);
    data.insert(QStringLiteral("ueberlaufLinks"), leftOver);
    data.insert(QStringLiteral("ueberlaufRechts"), rightOver);
    data.insert(QStringLiteral("ueberlaufArmband"), strapOver);
    data.insert(QStringLiteral("bestanden"), passed);
    return QJsonDocument(data);
}

WebResponse history(const PageContext &context, int id)
{
    const std::optional<EmployeeInfo> employee = context.queries.Employee(id);
    // An unknown id is answered with a 404 message page.
    if (!employee)
        return PageLayout::Message(QStringLiteral("Mitarbeiter nicht gefunden"),
                                   QStringLiteral("Einen Mitarbeiter mit der Nummer %1 gibt es nicht.").arg(id), 404, context.viewer);
    const EmployeeInfo &e = *employee;

    FormFields fields = context.fields;
    QStringList problems;
    const QDate today = context.now.date();
    // The default span includes today: DefaultDays days ending today, e.g. with 7 it starts six
    // days back.
    QDate von = today.addDays(-(DefaultDays - 1)), bis = today;
    // ReadPeriod may replace von and bis from the fields, and its problems are shown below the
    // heading.
    LogFilter::ReadPeriod(fields, von, bis, problems);
    // The view is recorded with the final range before any measurement is read.
    context.RecordView(AccessLog::Verlauf, id, QStringLiteral("%1 bis %2").arg(DateToStr(von), DateToStr(bis)));
    // One extra row is fetched to learn that the range holds more than MaxHistoryRows.
    const QList<LogRow> rows = context.queries.History(id, von, bis, MaxHistoryRows + 1);
    if (rows.size() > MaxHistoryRows)
        problems << QStringLiteral(
                        "Im Zeitraum liegen mehr als %1 Messungen; gezeigt werden die ersten %1. Bitte den Zeitraum verkleinern.")
                        .arg(MaxHistoryRows);
    // Only the first MaxHistoryRows rows returned are kept, and the plot, the weekly table and the
    // verdict table all use this cut list.
    const QList<LogRow> shown = rows.mid(0, MaxHistoryRows);

    QString html = QStringLiteral("<h1>%1</h1>").arg(HtmlEscape(personName(e)));
    html += QStringLiteral("<p class=\"stammdaten\">Abteilung: %1 · Personalnummer: %2 · Letzte bestandene Prüfung: %3%4</p>")
                .arg(HtmlEscape(e.abteilung.isEmpty() ? QStringLiteral("–") : e.abteilung),
                     HtmlEscape(e.personalnummer.isEmpty() ? QStringLiteral("–") : e.personalnummer), lastPass(e),
                     e.listed ? QString() : QStringLiteral(" · nicht auf der Station gelistet"));
    html += PageLayout::Notices(problems);
    // The hidden id keeps the person when the date form is sent.
    html += QStringLiteral("<form class=\"filter\" method=\"get\" action=\"/mitarbeiter\"><input type=\"hidden\" name=\"id\" value=\"%1\">")
                .arg(id);
    html += HtmlParts::DateInput(QStringLiteral("von"), QStringLiteral("von"), von);
    html += HtmlParts::DateInput(QStringLiteral("bis"), QStringLiteral("bis"), bis);
    html += QStringLiteral("<button type=\"submit\">Anzeigen</button></form>");

    // A log filter with only the range and the person, so the link opens the log on the same
    // measurements.
    LogFilter logFilter;
    logFilter.von = von;
    logFilter.bis = bis;
    logFilter.mitarbeiterId = id;
    html += QStringLiteral("<p class=\"export\"><a href=\"/messungen?%1\">Im Messprotokoll zeigen</a></p>")
                .arg(HtmlEscape(QString::fromLatin1(logFilter.ToFields().Encode())));

    if (shown.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Keine Messungen in diesem Zeitraum.")});
    } else {
        html += QStringLiteral("<h2>Messwerte</h2><div id=\"verlauf\" class=\"plot\" aria-label=\"Messwerte über die Zeit\"></div>");
        // JsonForScript keeps the data from closing the script element early.
        html += QStringLiteral("<script type=\"application/json\" id=\"verlauf-daten\">%1</script>").arg(JsonForScript(plotData(shown)));
    }

    html += QStringLiteral(
        "<h2>Anteil bestanden je Woche</h2><div class=\"tabelle\"><table id=\"wochen\"><thead><tr><th>Woche</th>"
        "<th>Urteile</th><th>bestanden</th><th>Anteil</th></tr></thead><tbody>");
    // Weeks are computed from the shown rows only and listed from the end of the returned list
    // back to its start.
    const QList<WeekShare> weeks = SharePerWeek(shown, von, bis);
    for (auto it = weeks.crbegin(); it != weeks.crend(); ++it) {
        html += QStringLiteral("<tr><td>%1 (ab %2)</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(WeekLabel(it->weekStart), DateToStr(it->weekStart), QString::number(it->verdicts), QString::number(it->passed),
                         it->verdicts == 0 ? QStringLiteral("–")
                                           : QStringLiteral("<meter min=\"0\" max=\"1\" value=\"%1\"></meter> %2")
                                                 .arg(QString::number(it->share(), 'f', 3), HtmlParts::Percent(it->share())));
    }
    html += QStringLiteral("</tbody></table></div>");

    // The door's openings on a valid pass: no verdict stands for them.
    const QList<DoorOpeningRow> openings = DoorLog::ForPerson(context.queries.Connection(), id, von, bis, MaxHistoryRows);
    // The section appears only when there is at least one opening; at most MaxHistoryRows are
    // read.
    if (!openings.isEmpty()) {
        html += QStringLiteral(
            "<h2>Tür geöffnet ohne Messung</h2><div class=\"tabelle\"><table id=\"tueroeffnungen\"><thead><tr><th>Zeit</th>"
            "<th>Station</th><th>Grund</th></tr></thead><tbody>");
        for (const DoorOpeningRow &o : openings)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                        .arg(HtmlEscape(DateTimeToStr(o.at)), HtmlEscape(o.station), HtmlEscape(DoorLog::ReasonText(o.grund)));
        html += QStringLiteral("</tbody></table></div>");
    }

    if (!shown.isEmpty()) {
        html += QStringLiteral("<h2>Urteile</h2><div class=\"tabelle\"><table id=\"urteile\" class=\"messungen\">")
                + HtmlParts::LogTableHead(false) + QStringLiteral("<tbody>");
        // Verdicts are listed in the reverse of the order History returned them.
        for (auto it = shown.crbegin(); it != shown.crend(); ++it)
            html += HtmlParts::LogTableRow(*it, false);
        html += QStringLiteral("</tbody></table></div>");
    }

    PageParts parts;
    parts.title = personName(e);
    parts.active = QStringLiteral("mitarbeiter");
    parts.viewer = context.viewer;
    parts.html = html;
    parts.styles = {QStringLiteral("vendor/uplot/uPlot.min.css")};
    // uPlot's script comes first, before plots.js and mitarbeiter.js.
    parts.scripts = {QStringLiteral("vendor/uplot/uPlot.iife.min.js"), QStringLiteral("plots.js"), QStringLiteral("mitarbeiter.js")};
    return PageLayout::Page(parts);
}

}  // namespace

WebResponse Render(const PageContext &context)
{
    // No id gives the search page. An id that is not a positive number, such as "abc" or "0", is
    // answered with a 404 message.
    const QString id = context.fields.Value(QStringLiteral("id"));
    if (id.isEmpty())
        return search(context);
    bool ok = false;
    const int value = id.toInt(&ok);
    if (!ok || value <= 0)
        return PageLayout::Message(QStringLiteral("Mitarbeiter nicht gefunden"),
                                   QStringLiteral("„%1“ ist keine Mitarbeiternummer.").arg(id), 404, context.viewer);
    return history(context, value);
}

}  // namespace MitarbeiterPage
