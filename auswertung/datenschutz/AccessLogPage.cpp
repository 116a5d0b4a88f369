/*
 * Renders the access log page and streams its CSV export. selectionOf turns the request fields
 * into a Selection, collecting notices for bad input. Render records the view when one person is
 * chosen and reads one row more than a page to learn whether older rows exist. It then adds the
 * retention table. The Selection's Fields re-encode the choice for the export link and the
 * next-page link, so both keep the same filters.
 */
#include "auswertung/datenschutz/AccessLogPage.h"

#include "auswertung/exports/CsvWriter.h"
#include "auswertung/pages/Html.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageContext.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/queries/AccessLog.h"
#include "auswertung/queries/LogFilter.h"
#include "db/RetentionSettings.h"
#include "platform/Convert.h"

#include <QRegularExpression>

namespace AccessLogPage {
namespace {

// The filter holds either a number or a name, never the raw input: "Nr. 12" becomes mitarbeiterId
// 12 with person empty. personText keeps what was typed so the form can show it again.
struct Selection {
    AccessLog::Filter filter;
    QString personText;  // as typed
    QStringList problems;

    // True for a number or a name; an empty person field selects everybody, and such a view is not
    // recorded.
    bool OnePerson() const { return filter.mitarbeiterId > 0 || !filter.person.isEmpty(); }
    // Becomes the scope text of the log entry. Only one of number and name is ever set by
    // selectionOf, and the number is listed first.
    QString Describe() const
    {
        QStringList parts{QStringLiteral("Zeitraum %1 bis %2").arg(DateToStr(filter.von), DateToStr(filter.bis))};
        if (!filter.benutzer.isEmpty())
            parts << QStringLiteral("Benutzer „%1“").arg(filter.benutzer);
        if (filter.mitarbeiterId > 0)
            parts << QStringLiteral("Mitarbeiter-Nr. %1").arg(filter.mitarbeiterId);
        else if (!filter.person.isEmpty())
            parts << QStringLiteral("Person „%1“").arg(filter.person);
        if (!filter.was.isEmpty())
            parts << QStringLiteral("nur „%1“").arg(filter.was);
        return parts.join(QStringLiteral(", "));
    }
    // The period is always written, the other fields only when set, and vor never. Links built
    // from this start at the newest row unless vor is appended.
    FormFields Fields() const
    {
        FormFields f;
        f.Set(QStringLiteral("von"), filter.von.toString(Qt::ISODate));
        f.Set(QStringLiteral("bis"), filter.bis.toString(Qt::ISODate));
        if (!filter.benutzer.isEmpty())
            f.Set(QStringLiteral("benutzer"), filter.benutzer);
        if (!personText.isEmpty())
            f.Set(QStringLiteral("person"), personText);
        if (!filter.was.isEmpty())
            f.Set(QStringLiteral("was"), filter.was);
        return f;
    }
};

Selection selectionOf(const PageContext &context)
{
    Selection s;
    const QDate today = context.now.date();
    // With DefaultDays 30 the default runs from today minus 29 days through today, which is 30
    // days counting both ends.
    s.filter.von = today.addDays(-(DefaultDays - 1));
    s.filter.bis = today;
    // ReadPeriod gets a copy, so context.fields, read below for the other values, stays as sent.
    FormFields fields = context.fields;
    LogFilter::ReadPeriod(fields, s.filter.von, s.filter.bis, s.problems);
    // User and person inputs are cut to 64 and 100 characters before they reach the filter.
    s.filter.benutzer = context.fields.Value(QStringLiteral("benutzer")).left(64);
    s.personText = context.fields.Value(QStringLiteral("person")).left(100);
    // "12" or "Nr. 12": the person with that number; anything else: the beginning of a name.
    static const QRegularExpression number(QStringLiteral("^(?:Nr\\.?\\s*)?(\\d{1,9})$"), QRegularExpression::CaseInsensitiveOption);
    // At most nine digits, so toInt cannot overflow an int. "12", "nr12" and "Nr. 12" select
    // number 12. "12a" does not match and is taken as the beginning of a name.
    if (const QRegularExpressionMatch m = number.match(s.personText); m.hasMatch())
        s.filter.mitarbeiterId = m.captured(1).toInt();
    else
        s.filter.person = s.personText;
    const QString was = context.fields.Value(QStringLiteral("was"));
    // Only a listed kind filters. An unknown one adds a notice and shows all kinds; an empty value
    // shows all without a notice.
    if (AccessLog::Kinds().contains(was))
        s.filter.was = was;
    else if (!was.isEmpty())
        s.problems << QStringLiteral("„%1“ ist keine Art von Zugriff; es werden alle gezeigt.").arg(was);
    // Text that is no number gives 0 from toLongLong, and negative values are raised to 0.
    s.filter.beforeId = std::max<qint64>(0, context.fields.Value(QStringLiteral("vor")).toLongLong());
    return s;
}

// Empty when the entry names no person. When the id is set but no name came with the row, the cell
// shows "(gelöscht)" with the number.
QString personCell(const AccessRow &r)
{
    if (r.entry.mitarbeiterId <= 0)
        return QString();
    const QString name = r.person.isEmpty() ? QStringLiteral("(gelöscht)") : r.person;
    return QStringLiteral("%1 (Nr. %2)").arg(name).arg(r.entry.mitarbeiterId);
}

// Typed values are echoed HTML-escaped; the option equal to the current kind gets "selected", and
// the empty option stands for all kinds.
QString filterForm(const Selection &s)
{
    QString html = QStringLiteral("<form class=\"filter\" method=\"get\" action=\"/datenschutz\">");
    html += HtmlParts::DateInput(QStringLiteral("von"), QStringLiteral("von"), s.filter.von);
    html += HtmlParts::DateInput(QStringLiteral("bis"), QStringLiteral("bis"), s.filter.bis);
    html +=
        QStringLiteral("<label>Benutzer <input type=\"search\" name=\"benutzer\" value=\"%1\"></label>").arg(HtmlEscape(s.filter.benutzer));
    html += QStringLiteral("<label>Person <input type=\"search\" name=\"person\" value=\"%1\" placeholder=\"Name oder Nr.\"></label>")
                .arg(HtmlEscape(s.personText));
    html += QStringLiteral("<label>Was <select name=\"was\"><option value=\"\">alles</option>");
    for (const QString &kind : AccessLog::Kinds())
        html +=
            QStringLiteral("<option%1>%2</option>").arg(kind == s.filter.was ? QStringLiteral(" selected") : QString(), HtmlEscape(kind));
    html += QStringLiteral("</select></label><button type=\"submit\">Anzeigen</button></form>");
    return html;
}

// One row per period; "Stand" names the date and user of the last change, or "Vorgabe" when
// changedAt is invalid.
QString periodsTable(const RetentionSettings &settings)
{
    QString html = QStringLiteral(
        "<h2>Aufbewahrungsfristen</h2><p>Aus der Tabelle AUFBEWAHRUNG der Datenbank; "
        "<code>schwellwacht-datenbank aufbewahrung</code> setzt sie täglich um.</p>"
        "<div class=\"tabelle\"><table "
        "id=\"fristen\"><thead><tr><th>Frist</th><th>Dauer</th><th>Dann</th><th>Stand</th></tr></thead><tbody>");
    for (const RetentionSettings::Period *p : settings.All())
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(HtmlEscape(p->key), HtmlEscape(p->Text()), HtmlEscape(p->what),
                         p->changedAt.isValid()
                             ? HtmlEscape(QStringLiteral("geändert am %1 von %2").arg(DateToStr(p->changedAt.date()), p->changedBy))
                             : QStringLiteral("Vorgabe"));
    return html + QStringLiteral("</tbody></table></div>");
}

QStringList csvHeader()
{
    return {QStringLiteral("Zeitpunkt"), QStringLiteral("Benutzer"),       QStringLiteral("Was"),   QStringLiteral("Mitarbeiter-Nr."),
            QStringLiteral("Person"),    QStringLiteral("Personalnummer"), QStringLiteral("Umfang")};
}

// The cell order must match csvHeader; number and name stay blank when the entry has no person id.
QStringList csvCells(const AccessRow &r)
{
    return {DateTimeToStr(r.entry.zeitpunkt),
            r.entry.benutzer,
            r.entry.was,
            r.entry.mitarbeiterId > 0 ? QString::number(r.entry.mitarbeiterId) : QString(),
            r.entry.mitarbeiterId > 0 ? r.person : QString(),
            r.personalnummer,
            r.entry.umfang};
}

}  // namespace

WebResponse Render(const PageContext &context)
{
    Selection s = selectionOf(context);
    // What was seen of one person is itself data of that person.
    if (s.OnePerson())
        context.RecordView(AccessLog::Zugriffe, s.filter.mitarbeiterId, s.Describe());
    // The extra row past RowsPerPage is never shown; it only tells whether a link to older entries
    // is needed.
    const QList<AccessRow> rows = AccessLog::Read(context.queries.Connection(), s.filter, RowsPerPage + 1);
    // Escaped because it is placed inside href attributes below.
    const QString query = HtmlEscape(QString::fromLatin1(s.Fields().Encode()));

    QString html = QStringLiteral(
        "<h1>Zugriffsprotokoll</h1><p class=\"erklaerung\">Jeder Blick in der Auswertung auf die Daten einer einzelnen Person "
        "(Verlauf, Stammdaten, Foto, Änderungen, Auskunft) und jeder Export oder Nachweis, der Personen nennt, mit Benutzer, Zeitpunkt "
        "und Umfang. Die Einträge kann niemand in der Auswertung ändern oder löschen.</p>");
    html += PageLayout::Notices(s.problems);
    html += filterForm(s);
    html += QStringLiteral(
                "<p class=\"export\"><a class=\"knopf\" id=\"csv\" href=\"/datenschutz/zugriffe.csv?%1\" download>CSV für den "
                "Betriebsrat</a></p>")
                .arg(query);
    if (rows.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Keine Zugriffe für diese Auswahl.")});
    } else {
        html += QStringLiteral(
            "<div class=\"tabelle\"><table id=\"zugriffe\"><thead><tr><th>Zeitpunkt</th><th>Benutzer</th><th>Was</th><th>Person</th>"
            "<th>Personalnummer</th><th>Umfang</th></tr></thead><tbody>");
        for (const AccessRow &r : rows.mid(0, RowsPerPage))
            html +=
                QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>")
                    .arg(DateTimeToStr(r.entry.zeitpunkt), HtmlEscape(r.entry.benutzer), HtmlEscape(r.entry.was), HtmlEscape(personCell(r)),
                         HtmlEscape(r.entry.mitarbeiterId > 0 ? r.personalnummer : QString()), HtmlEscape(r.entry.umfang));
        html += QStringLiteral("</tbody></table></div>");
        // When 201 rows came back, 200 are shown and the link carries the id of the 200th as vor,
        // so the next page continues below it.
        if (rows.size() > RowsPerPage)
            html += QStringLiteral("<p class=\"seiten\"><a href=\"/datenschutz?%1&amp;vor=%2\">Ältere Einträge</a></p>")
                        .arg(query)
                        .arg(rows.at(RowsPerPage - 1).id);
    }
    html += periodsTable(RetentionSettings::Read(context.queries.Connection()));

    PageParts parts;
    parts.title = QStringLiteral("Zugriffsprotokoll");
    parts.active = QStringLiteral("datenschutz");
    parts.viewer = context.viewer;
    parts.html = html;
    return PageLayout::Page(parts);
}

WebResponse Csv(const PageContext &context)
{
    Selection s = selectionOf(context);
    // The export ignores paging and covers the whole selected period.
    s.filter.beforeId = 0;
    // Recorded on every export, with or without one person, since the file names people.
    context.RecordView(AccessLog::Zugriffe, s.filter.mitarbeiterId, QStringLiteral("Export: ") + s.Describe());
    WebResponse response;
    response.contentType = "text/csv; charset=utf-8";
    response.AddHeader("Content-Disposition", QByteArray("attachment; filename=\"zugriffe_") + s.filter.von.toString(Qt::ISODate).toLatin1()
                                                  + "_bis_" + s.filter.bis.toString(Qt::ISODate).toLatin1() + ".csv\"");
    // Written chunk by chunk after the headers, as the measurement log.
    response.stream = [connection = &context.queries.Connection(), filter = s.filter](BodySink &sink) {
        // The byte order mark and the header row open the first chunk.
        QByteArray piece = CsvWriter::ByteOrderMark() + CsvWriter::Row(csvHeader());
        bool receiverThere = true;
        AccessLog::ReadAll(*connection, filter, [&](const AccessRow &r) {
            piece += CsvWriter::Row(csvCells(r));
            // Rows are sent in pieces of at least 64 KiB. After a failed write the callback
            // returns false to ReadAll and nothing more is added.
            if (piece.size() >= 64 * 1024) {
                receiverThere = sink.Write(piece);
                piece.clear();
            }
            return receiverThere;
        });
        // The remaining rows are written only while the receiver is still there; a failed write
        // anywhere makes the result false.
        return receiverThere && sink.Write(piece);
    };
    return response;
}

}  // namespace AccessLogPage
