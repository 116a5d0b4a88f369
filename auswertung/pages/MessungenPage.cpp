/*
 * Serves the measurement log and its printable evidence. Render reads the filter from the request
 * fields, counts the matching rows, clamps the page number and fetches that page through pageRows.
 * Around the rows it sets the filter form, totals, export links and page links. Print reads the
 * same filter, records the access and lists either every matching row or only a notice. Both
 * encode the filter back with ToFields, so links and forms carry it on.
 */
#include "auswertung/pages/MessungenPage.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/queries/LogFilter.h"
#include "auswertung/queries/ReadQuery.h"
#include "platform/Convert.h"

namespace MessungenPage {
namespace {

QString filterForm(const LogFilter &f, const QStringList &departments)
{
    // GET keeps the filter in the address, where the CSV, print and page links take it from.
    QString html = QStringLiteral("<form class=\"filter\" method=\"get\" action=\"/messungen\">");
    html += HtmlParts::DateInput(QStringLiteral("von"), QStringLiteral("von"), f.von);
    html += HtmlParts::DateInput(QStringLiteral("bis"), QStringLiteral("bis"), f.bis);
    html += QStringLiteral("<label>Abteilung <select name=\"abteilung\">%1</select></label>")
                .arg(HtmlParts::DepartmentOptions(departments, f.abteilung));
    html += QStringLiteral("<label>Name <input type=\"search\" name=\"name\" value=\"%1\" placeholder=\"Teil des Namens\"></label>")
                .arg(HtmlEscape(f.name));
    // Marks the option whose result matches the filter's; value and label are fixed text.
    const auto option = [&](const QString &value, const QString &label, LogFilter::Result result) {
        return QStringLiteral("<option value=\"%1\"%2>%3</option>")
            .arg(value, f.ergebnis == result ? QStringLiteral(" selected") : QString(), label);
    };
    html += QStringLiteral("<label>Ergebnis <select name=\"ergebnis\">%1%2%3</select></label>")
                .arg(option(QStringLiteral("alle"), QStringLiteral("alle"), LogFilter::Result::All),
                     option(QStringLiteral("bestanden"), QStringLiteral("bestanden"), LogFilter::Result::Passed),
                     option(QStringLiteral("nicht_bestanden"), QStringLiteral("nicht bestanden"), LogFilter::Result::Failed));
    // The form has no field for the person, so a hidden one keeps that filter when the form is
    // sent again.
    if (f.mitarbeiterId > 0)
        html += QStringLiteral("<input type=\"hidden\" name=\"mitarbeiter\" value=\"%1\">").arg(f.mitarbeiterId);
    html += QStringLiteral("<button type=\"submit\">Anzeigen</button></form>");
    if (f.mitarbeiterId > 0) {
        // The link drops only the person and keeps every other filter.
        LogFilter without = f;
        without.mitarbeiterId = 0;
        html += QStringLiteral("<p class=\"auswahl\">Nur Mitarbeiter-Nr. %1 · <a href=\"/messungen?%2\">alle Mitarbeiter zeigen</a></p>")
                    .arg(QString::number(f.mitarbeiterId), HtmlEscape(QString::fromLatin1(without.ToFields().Encode())));
    }
    return html;
}

QString totalsText(const LogTotals &t)
{
    // The three numbers are written with German grouping; failed comes from LogTotals.
    return QStringLiteral(
               "<span data-summe=\"alle\">%1</span> Messungen · <span data-summe=\"bestanden\">%2</span> bestanden · "
               "<span data-summe=\"nicht-bestanden\">%3</span> nicht bestanden")
        .arg(HtmlParts::Number(t.all), HtmlParts::Number(t.passed), HtmlParts::Number(t.failed()));
}

// The rows of the filter's page. The links to the next and the previous page name the row
// they continue from, so any page costs what the first does; a bare page number (a
// bookmark, the last page) is counted to.
QList<LogRow> pageRows(AuswertungQueries &queries, const LogFilter &filter, const LogTotals &totals, int pages)
{
    // A position from a link wins over the page number. "nach" continues after the last row of the
    // previous page, and "vor" reads back from the first row of the following one.
    if (filter.nach)
        return queries.LogAfter(filter, *filter.nach, RowsPerPage);
    if (filter.vor)
        return queries.LogBefore(filter, *filter.vor, RowsPerPage);
    // The last page reads from the oldest end and takes what is left: 120 rows at 50 per page give
    // 3 pages and 120 − 100 = 20 rows.
    if (filter.seite == pages && pages > 1)
        return queries.LogOldest(filter, totals.all - (pages - 1) * RowsPerPage);
    // Any other page is read by offset; page 2 skips 50 rows.
    return queries.LogPage(filter, (filter.seite - 1) * RowsPerPage, RowsPerPage);
}

QString pageLinks(const QString &query, int page, int pages, const QList<LogRow> &rows)
{
    const auto link = [&](const QString &extra, int target, const QString &rel, const QString &label) {
        // query is already escaped, so the added separators are written as &amp; too.
        return QStringLiteral("<a href=\"/messungen?%1%2&amp;seite=%3\" rel=\"%4\">%5</a>")
            .arg(query, extra, QString::number(target), rel, label);
    };
    const auto position = [](const char *field, const LogRow &row) {
        // Gives "&amp;vor=…" or "&amp;nach=…" with the row's time and measurement id as text.
        return QStringLiteral("&amp;%1=%2").arg(QLatin1String(field), LogPosition{row.zeit, row.messungId}.ToText());
    };
    QString html = QStringLiteral("<nav class=\"seiten\" aria-label=\"Seiten\">");
    if (page > 1) {
        html += link(QString(), 1, QStringLiteral("first"), QStringLiteral("« Erste"));
        // The previous link names the first shown row and the next link the last. With no rows
        // only the first and last links remain.
        if (!rows.isEmpty())
            html += link(position("vor", rows.first()), page - 1, QStringLiteral("prev"), QStringLiteral("‹ Zurück"));
    }
    html += QStringLiteral("<span>Seite %1 von %2</span>").arg(page).arg(pages);
    if (page < pages) {
        if (!rows.isEmpty())
            html += link(position("nach", rows.last()), page + 1, QStringLiteral("next"), QStringLiteral("Weiter ›"));
        html += link(QString(), pages, QStringLiteral("last"), QStringLiteral("Letzte »"));
    }
    return html + QStringLiteral("</nav>");
}

}  // namespace

WebResponse Render(const PageContext &context)
{
    LogFilter filter = LogFilter::FromFields(context.fields, context.now.date());
    // The log of one person is a view of that person's data.
    if (filter.mitarbeiterId > 0)
        context.RecordView(AccessLog::Messprotokoll, filter.mitarbeiterId, filter.Describe());
    const LogTotals totals = context.queries.Totals(filter);
    // Rounds up and never goes below one: 0 rows give 1 page, 101 give 3.
    const int pages = std::max(1, (totals.all + RowsPerPage - 1) / RowsPerPage);
    // A page past the end, such as from an old bookmark, is clamped to the last one.
    filter.seite = std::min(filter.seite, pages);
    const QList<LogRow> rows = pageRows(context.queries, filter, totals, pages);
    // Encoded once and escaped for attributes, then reused by the export links and the page links.
    const QString query = HtmlEscape(QString::fromLatin1(filter.ToFields().Encode()));

    QString html = QStringLiteral("<h1>Messungen</h1>");
    // Problems the filter found while reading the fields.
    html += PageLayout::Notices(filter.problems);
    html += filterForm(filter, context.queries.Departments());
    html += QStringLiteral("<p class=\"summen\" id=\"summen\">%1</p>").arg(totalsText(totals));
    html += QStringLiteral(
                "<p class=\"export\"><a class=\"knopf\" id=\"csv\" href=\"/messungen.csv?%1\" download>CSV für Excel</a> "
                "<a class=\"knopf\" id=\"druck\" href=\"/messungen/druck?%1\" target=\"_blank\" rel=\"noopener\">Druckansicht "
                "(Nachweis)</a></p>")
                .arg(query);
    // When the rows are empty, the page links below still appear if there is more than one page.
    if (rows.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Keine Messungen für diesen Filter.")});
    } else {
        html += QStringLiteral("<div class=\"tabelle\"><table id=\"messungen\" class=\"messungen\">") + HtmlParts::LogTableHead(true)
                + QStringLiteral("<tbody>");
        for (const LogRow &row : rows)
            html += HtmlParts::LogTableRow(row, true);
        html += QStringLiteral("</tbody></table></div>");
    }
    if (pages > 1)
        html += pageLinks(query, filter.seite, pages, rows);

    PageParts parts;
    parts.title = QStringLiteral("Messungen");
    parts.active = QStringLiteral("messungen");
    parts.viewer = context.viewer;
    parts.html = html;
    return PageLayout::Page(parts);
}

WebResponse Print(const PageContext &context)
{
    // The access is recorded even without a person filter, with mitarbeiterId 0.
    const LogFilter filter = LogFilter::FromFields(context.fields, context.now.date());
    // Printed evidence names people: on record before it is read.
    context.RecordView(AccessLog::Nachweis, filter.mitarbeiterId, filter.Describe());
    // The totals in the heading and the rows below it come from the same moment.
    const ReadView view(context.queries.Connection());
    // Totals and the LogAll below both run while view exists, which lasts until Print returns.
    const LogTotals totals = context.queries.Totals(filter);
    const QString period = QStringLiteral("%1 bis %2").arg(DateToStr(filter.von), DateToStr(filter.bis));
    const QString created = QStringLiteral("%1 von %2").arg(DateTimeToStr(context.now), HtmlEscape(context.viewer.user));

    QString html = QStringLiteral(
                       "<div class=\"nur-bildschirm\"><button type=\"button\" id=\"drucken\">Drucken</button> "
                       "<a href=\"/messungen?%1\">Zurück zu den Messungen</a></div>")
                       .arg(HtmlEscape(QString::fromLatin1(filter.ToFields().Encode())));
    html += QStringLiteral("<div class=\"kopfblock\"><h1>Nachweis der ESD-Prüfungen</h1><table class=\"nachweis-kopf\">");
    html += QStringLiteral("<tr><th>Zeitraum</th><td>%1</td></tr>").arg(period);
    html += QStringLiteral("<tr><th>Filter</th><td>%1</td></tr>").arg(HtmlEscape(filter.Describe()));
    html += QStringLiteral("<tr><th>Summen</th><td id=\"summen\">%1</td></tr>").arg(totalsText(totals));
    html += QStringLiteral("<tr><th>Erstellt am</th><td>%1</td></tr></table></div>").arg(created);
    html += PageLayout::Notices(filter.problems);

    // Above the limit only an error notice appears and no rows at all; e.g. 25000 matching rows
    // exceed 20000.
    if (totals.all > MaxPrintRows) {
        html += PageLayout::Notices({QStringLiteral("Die Auswahl umfasst %1 Messungen; die Druckansicht zeigt höchstens %2. "
                                                    "Bitte den Zeitraum verkleinern oder die CSV-Datei verwenden.")
                                         .arg(HtmlParts::Number(totals.all), HtmlParts::Number(MaxPrintRows))},
                                    QStringLiteral("fehler"));
    } else if (totals.all == 0) {
        html += PageLayout::Notices({QStringLiteral("Keine Messungen für diesen Filter.")});
    } else {
        // The heading row repeats on every printed page, so a page taken from the stack
        // still says what it belongs to; the page numbers come from the style sheet.
        html += QStringLiteral(
                    "<table id=\"messungen\" class=\"messungen nachweis\"><thead><tr class=\"nachweis-zeile\"><th colspan=\"8\">"
                    "Nachweis der ESD-Prüfungen · %1 · %2 · erstellt am %3</th></tr>%4</thead><tbody>")
                    .arg(HtmlEscape(filter.Describe()), totalsText(totals), created, HtmlParts::LogTableHeadRow(true));
        // Rows are appended as LogAll hands them over, without links since the page is for paper.
        // The callback returns true for each row.
        context.queries.LogAll(filter, [&](const LogRow &row) {
            html += HtmlParts::LogTableRow(row, true, false);
            return true;
        });
        html += QStringLiteral("</tbody></table>");
    }
    html += QStringLiteral("<p class=\"fuss\">Schwellwacht – Teststation Personenerdung · Auswertung</p>");

    PageParts parts;
    parts.title = QStringLiteral("Nachweis der ESD-Prüfungen");
    parts.html = html;
    parts.scripts = {QStringLiteral("druck.js")};
    parts.bodyClass = QStringLiteral("druck");
    return PageLayout::Page(parts);
}

}  // namespace MessungenPage
