/*
 * Renders the change protocol as a filtered, paged table. Render reads the filter from the query
 * fields, clamps negative numbers to 0 and drops an unknown kind. It asks ChangeProtocol for one
 * row more than a page and uses that extra row only to decide whether a link to older changes is
 * shown. filterForm keeps the person and department filters as hidden fields, so choosing a user
 * or kind does not lose them. Table takes a withPerson flag, and Render shows that column only
 * when the log is not narrowed to one person.
 */
#include "auswertung/stammdaten/ProtocolPage.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/ChangeWords.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "platform/Convert.h"

#include <QUrl>

namespace ProtocolPage {
namespace {

// Narrows the log to one user's changes or one kind of change (the person or department
// chosen elsewhere stays).
QString filterForm(const ChangeProtocol::Filter &filter)
{
    QString html = QStringLiteral("<form method=\"get\" action=\"/stammdaten/protokoll\" class=\"filter\">");
    // A value of 0 means no filter, so no hidden field is written and the submitted form shows
    // every person.
    if (filter.mitarbeiterId > 0)
        html += QStringLiteral("<input type=\"hidden\" name=\"id\" value=\"%1\">").arg(filter.mitarbeiterId);
    if (filter.abteilungId > 0)
        html += QStringLiteral("<input type=\"hidden\" name=\"abteilung\" value=\"%1\">").arg(filter.abteilungId);
    html += QStringLiteral(
                "<label>Benutzer <input name=\"benutzer\" maxlength=\"64\" value=\"%1\"></label>"
                "<label>Vorgang <select name=\"vorgang\"><option value=\"\">alle</option>")
                .arg(HtmlEscape(filter.benutzer));
    // Kinds lists the allowed values; the current one is preselected, and the empty option means
    // all kinds.
    for (const QString &kind : ChangeProtocol::Kinds())
        html +=
            QStringLiteral("<option%1>%2</option>").arg(kind == filter.vorgang ? QStringLiteral(" selected") : QString(), HtmlEscape(kind));
    return html + QStringLiteral("</select></label><button type=\"submit\">Anzeigen</button></form>");
}

}  // namespace

QString Table(const QList<ProtocolRow> &rows, bool withPerson)
{
    QString html = QStringLiteral(
        "<div class=\"tabelle\"><table class=\"protokoll\"><thead><tr><th>Zeitpunkt</th><th>Benutzer</th>"
        "<th>Herkunft</th>");
    if (withPerson)
        html += QStringLiteral("<th>Eintrag</th>");
    html += QStringLiteral("<th>Vorgang</th><th>Änderung</th></tr></thead><tbody>");
    for (const ProtocolRow &r : rows) {
        // Time, user and origin come straight from the row; user and origin are escaped.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td>")
                    .arg(DateTimeToStr(r.zeitpunkt), HtmlEscape(r.benutzer), HtmlEscape(r.herkunft));
        if (withPerson) {
            // A row about a person links to that person and shows "Nr. N" when the name is empty.
            // Otherwise, a department row links to the department. A row with neither gets an
            // empty cell, so the columns stay aligned.
            if (r.entry.mitarbeiterId > 0)
                html += QStringLiteral("<td><a href=\"/stammdaten/person?id=%1\">%2</a></td>")
                            .arg(QString::number(r.entry.mitarbeiterId),
                                 HtmlEscape(r.person.isEmpty() ? QStringLiteral("Nr. %1").arg(r.entry.mitarbeiterId) : r.person));
            else if (r.entry.abteilungId > 0)
                html += QStringLiteral("<td><a href=\"/stammdaten/abteilung?id=%1\">Abteilung %2</a></td>")
                            .arg(QString::number(r.entry.abteilungId), HtmlEscape(r.department));
            else
                html += QStringLiteral("<td></td>");
        }
        // The change text comes from ChangeWords::Describe and is escaped like the kind.
        html += QStringLiteral("<td>%1</td><td>%2</td></tr>").arg(HtmlEscape(r.entry.vorgang), HtmlEscape(ChangeWords::Describe(r.entry)));
    }
    return html + QStringLiteral("</tbody></table></div>");
}

WebResponse Render(const StammdatenContext &context)
{
    ChangeProtocol::Filter filter;
    // Negative or non-numeric ids become 0, which means no filter.
    filter.mitarbeiterId = std::max(0, context.fields.Value(QStringLiteral("id")).toInt());
    filter.abteilungId = std::max(0, context.fields.Value(QStringLiteral("abteilung")).toInt());
    // vor carries a row id from the "Ältere Änderungen" link below.
    filter.beforeId = std::max<qint64>(0, context.fields.Value(QStringLiteral("vor")).toLongLong());
    // The user filter is cut to 64 characters, the same as the input's maxlength.
    filter.benutzer = context.fields.Value(QStringLiteral("benutzer")).left(64);
    filter.vorgang = context.fields.Value(QStringLiteral("vorgang"));
    // An unknown kind is dropped, so it neither reaches the query nor comes back preselected in
    // the form.
    if (!ChangeProtocol::Kinds().contains(filter.vorgang))
        filter.vorgang.clear();
    // A view is recorded only when the log is narrowed to one person.
    if (filter.mitarbeiterId > 0)
        context.RecordView(AccessLog::Aenderungen, filter.mitarbeiterId);
    // One row more than a page is read: if it arrives, there are older changes to link to.
    const QList<ProtocolRow> rows = ChangeProtocol::Read(context.connection, filter, RowsPerPage + 1);

    QString html = QStringLiteral("<p class=\"nur-bildschirm\"><a href=\"/stammdaten\">← Zur Liste</a></p><h1>Änderungsprotokoll</h1>");
    if (filter.abteilungId > 0)
        html += QStringLiteral("<p>Nur die Änderungen der Abteilung Nr. %1 (<a href=\"/stammdaten/protokoll\">alle zeigen</a>).</p>")
                    .arg(filter.abteilungId);
    if (filter.mitarbeiterId > 0)
        html += QStringLiteral("<p>Nur die Änderungen des Eintrags Nr. %1 (<a href=\"/stammdaten/protokoll\">alle zeigen</a>).</p>")
                    .arg(filter.mitarbeiterId);
    html += filterForm(filter);
    if (rows.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Keine Änderungen.")});
    } else {
        // Only the first RowsPerPage rows are shown; the extra row stays for the next page.
        html += Table(rows.mid(0, RowsPerPage), filter.mitarbeiterId == 0);
        if (rows.size() > RowsPerPage) {
            // The link continues from the last shown row. For a page of 50 rows, that is the 50th
            // row's id, and the 51st row read here opens the next page.
            QString next = QStringLiteral("/stammdaten/protokoll?vor=%1").arg(rows.at(RowsPerPage - 1).id);
            if (filter.mitarbeiterId > 0)
                next += QStringLiteral("&amp;id=%1").arg(filter.mitarbeiterId);
            if (filter.abteilungId > 0)
                next += QStringLiteral("&amp;abteilung=%1").arg(filter.abteilungId);
            // The user and kind filters are percent-encoded, so a space or & in a user name cannot
            // break the link; empty ones are left out.
            for (const auto &[name, value] : {std::pair{"benutzer", filter.benutzer}, std::pair{"vorgang", filter.vorgang}})
                if (!value.isEmpty())
                    next += QStringLiteral("&amp;%1=%2").arg(QLatin1String(name), QString::fromLatin1(QUrl::toPercentEncoding(value)));
            html += QStringLiteral("<p class=\"seiten\"><a href=\"%1\">Ältere Änderungen</a></p>").arg(next);
        }
    }
    // The page is marked under the master-data section for the viewer who asked.
    PageParts parts;
    parts.title = QStringLiteral("Änderungsprotokoll");
    parts.active = QStringLiteral("stammdaten");
    parts.viewer = context.viewer;
    parts.html = html;
    return PageLayout::Page(parts);
}

}  // namespace ProtocolPage
