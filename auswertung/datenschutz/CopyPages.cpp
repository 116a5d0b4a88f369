/*
 * Serves a person's copy of stored data as a printable page and as a ZIP file. Both go through
 * collect, which loads the person by id and refuses unknown ids with 404 and guest entries with
 * 422. It records the view before gathering the copy, so the copy's own access list includes this
 * request. Print renders the photo and each table as HTML. Zip packs a read-me, the photo and one
 * CSV file per table.
 */
#include "auswertung/datenschutz/CopyPages.h"

#include "auswertung/datenschutz/PersonCopy.h"
#include "auswertung/exports/CsvWriter.h"
#include "auswertung/exports/ZipWriter.h"
#include "auswertung/pages/Html.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/PersonStore.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "platform/Convert.h"

namespace CopyPages {
namespace {

// The person of the request's id, its copy collected after the view is on record; or the
// page that says why there is none.
std::optional<PersonCopy> collect(const StammdatenContext &context, const QString &how, WebResponse &refusal)
{
    // The id must parse and be above zero, otherwise Load is not called. "abc", "0" and "-3" get
    // the same not-found page as an id with no entry.
    bool ok = false;
    const int id = context.fields.Value(QStringLiteral("id")).toInt(&ok);
    const std::optional<PersonValues> person = ok && id > 0 ? PersonStore::Load(context.connection, id) : std::nullopt;
    if (!person) {
        refusal = PageLayout::Message(QStringLiteral("Mitarbeiter nicht gefunden"),
                                      QStringLiteral("Einen Eintrag „%1“ gibt es nicht.").arg(context.fields.Value(QStringLiteral("id"))),
                                      404, context.viewer);
        return std::nullopt;
    }
    // Guest entries are refused before anything is recorded, so a refusal leaves no log entry.
    if (person->Gast()) {
        refusal =
            PageLayout::Message(QStringLiteral("Keine Auskunft für einen Gasteintrag"),
                                QStringLiteral("Ein Gasteintrag ist keine Person: unter ihm stehen die Messungen vieler Gäste mit den "
                                               "Namen, die sie eingetippt haben. Die Messungen eines Gastes findet das Messprotokoll "
                                               "über seinen Namen."),
                                422, context.viewer);
        return std::nullopt;
    }
    // On record first; the copy then holds this view too.
    context.RecordView(AccessLog::Auskunft, id, how);
    return PersonCopy::Collect(context.connection, id);
}

// Lines end in CRLF. foto.jpg is listed only when a photo exists, and each table is listed with
// its row count, the same set Zip adds.
QString readMe(const PersonCopy &copy, const StammdatenContext &context)
{
    QString text = QStringLiteral(
                       "Auskunft über die gespeicherten Daten (Art. 15 DSGVO)\r\n"
                       "Schwellwacht – Teststation Personenerdung\r\n\r\n"
                       "Person: %1 (Mitarbeiter-Nr. %2)\r\nErstellt am %3 von %4\r\n\r\n"
                       "Die CSV-Dateien öffnet Excel direkt (UTF-8, Semikolon). Enthalten:\r\n")
                       .arg(copy.name, QString::number(copy.id), DateTimeToStr(context.now), context.viewer.user);
    if (!copy.photo.isEmpty())
        text += QStringLiteral("  foto.jpg – das gespeicherte Foto\r\n");
    for (const CopyTable &table : copy.tables)
        text += QStringLiteral("  %1 – %2 (%3 Zeilen) %4\r\n").arg(table.fileName, table.title).arg(table.rows.size()).arg(table.note);
    return text;
}

}  // namespace

WebResponse Print(const StammdatenContext &context)
{
    WebResponse refusal;
    // "Druckansicht" is the scope written to the access log, as "ZIP-Datei" is for the archive.
    const std::optional<PersonCopy> copy = collect(context, QStringLiteral("Druckansicht"), refusal);
    if (!copy)
        return refusal;
    // All three uses of %1 take the id: the ZIP link, the back link and nothing else.
    QString html = QStringLiteral(
                       "<div class=\"nur-bildschirm\"><button type=\"button\" id=\"drucken\">Drucken oder als PDF speichern</button> "
                       "<a href=\"/stammdaten/auskunft.zip?id=%1\">Als ZIP-Datei (CSV-Dateien und Foto)</a> "
                       "<a href=\"/stammdaten/person?id=%1\">Zurück zum Eintrag</a></div>")
                       .arg(copy->id);
    html += QStringLiteral(
                "<div class=\"kopfblock\"><h1>Auskunft über die gespeicherten Daten</h1><table class=\"nachweis-kopf\">"
                "<tr><th>Person</th><td id=\"auskunft-person\">%1 (Mitarbeiter-Nr. %2)</td></tr>"
                "<tr><th>Erstellt am</th><td>%3 von %4</td></tr>"
                "<tr><th>Grundlage</th><td>Art. 15 DSGVO: alles, was die Teststation Personenerdung über diese Person speichert</td></tr>"
                "</table></div>")
                .arg(HtmlEscape(copy->name), QString::number(copy->id), DateTimeToStr(context.now), HtmlEscape(context.viewer.user));
    html += QStringLiteral("<section class=\"auskunft\" id=\"foto\"><h2>Foto</h2>");
    // The photo bytes are embedded as a base64 data URL declared as JPEG.
    html += copy->photo.isEmpty()
                ? QStringLiteral("<p>Kein Foto gespeichert.</p>")
                : QStringLiteral("<img class=\"auskunft-foto\" alt=\"Gespeichertes Foto\" src=\"data:image/jpeg;base64,%1\">")
                      .arg(QString::fromLatin1(copy->photo.toBase64()));
    html += QStringLiteral("</section>");
    for (const CopyTable &table : copy->tables) {
        // The section id is the file name up to its first dot, so "name.csv" gives "name".
        html += QStringLiteral("<section class=\"auskunft\" id=\"%1\"><h2>%2 <span class=\"anzahl\">(%3)</span></h2><p>%4</p>")
                    .arg(table.fileName.section(QLatin1Char('.'), 0, 0), HtmlEscape(table.title), QString::number(table.rows.size()),
                         HtmlEscape(table.note));
        // An empty table still gets its heading with count 0. Its section is closed here because
        // continue skips the closing line below.
        if (table.rows.isEmpty()) {
            html += QStringLiteral("<p class=\"leer\">Keine Einträge.</p></section>");
            continue;
        }
        html += QStringLiteral("<table class=\"auskunft\"><thead><tr>");
        for (const QString &h : table.header)
            html += QStringLiteral("<th>%1</th>").arg(HtmlEscape(h));
        html += QStringLiteral("</tr></thead><tbody>");
        for (const QStringList &row : table.rows) {
            html += QStringLiteral("<tr>");
            for (const QString &cell : row)
                html += QStringLiteral("<td>%1</td>").arg(HtmlEscape(cell));
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</tbody></table></section>");
    }
    html += QStringLiteral("<p class=\"fuss\">Schwellwacht – Teststation Personenerdung · Auskunft</p>");

    PageParts parts;
    parts.title = QStringLiteral("Auskunft: %1").arg(copy->name);
    parts.html = html;
    parts.scripts = {QStringLiteral("druck.js")};
    parts.bodyClass = QStringLiteral("druck auskunft");
    return PageLayout::Page(parts);
}

WebResponse Zip(const StammdatenContext &context)
{
    WebResponse refusal;
    const std::optional<PersonCopy> copy = collect(context, QStringLiteral("ZIP-Datei"), refusal);
    if (!copy)
        return refusal;
    ZipWriter zip(context.now);
    zip.Add(QStringLiteral("LIESMICH.txt"), readMe(*copy, context).toUtf8());
    if (!copy->photo.isEmpty())
        zip.Add(QStringLiteral("foto.jpg"), copy->photo);
    for (const CopyTable &table : copy->tables) {
        // Each table gets its own writer with the header row first; an empty table becomes a file
        // with only the header.
        CsvWriter csv;
        csv.AddRow(table.header);
        for (const QStringList &row : table.rows)
            csv.AddRow(row);
        zip.Add(table.fileName, csv.Data());
    }
    WebResponse response;
    response.contentType = "application/zip";
    // The name joins the person's id and the request date in ISO form, as auskunft_12_ followed by
    // the date and ".zip".
    response.AddHeader("Content-Disposition", QByteArray("attachment; filename=\"auskunft_") + QByteArray::number(copy->id) + '_'
                                                  + context.now.date().toString(Qt::ISODate).toLatin1() + ".zip\"");
    // The whole archive is built in memory and sent as one body, unlike the streamed access-log
    // export.
    response.body = zip.Finish();
    return response;
}

}  // namespace CopyPages
