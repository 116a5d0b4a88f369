/*
 * Renders the three steps of the HR import: the upload form, the preview and the confirmation.
 * Preview reads the CSV and the photos, which come from the form's own ZIP or from an archive kept
 * earlier by ImportArchives. It plans with HrImport::Plan without switching anyone off and keeps
 * the plan in context.imports under the form token. The id of the kept plan rides in the confirm
 * form, and Confirm takes the plan back, adds switch-offs if ticked and runs HrImport::Apply. Long
 * steps report through an ImportStepSink, named by the form's "fortschritt" field and finished
 * afterwards. Every table stops after RowsShown rows and adds a line counting the rest.
 */
#include "auswertung/stammdaten/ImportPages.h"

#include "auswertung/http/Multipart.h"
#include "auswertung/http/SpooledBody.h"
#include "auswertung/pages/Html.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/HrImport.h"
#include "auswertung/stammdaten/ImportArchives.h"
#include "auswertung/stammdaten/ImportPreviews.h"
#include "auswertung/stammdaten/ImportProgress.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "db/YesNo.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace ImportPages {
namespace {

using Kind = ImportChange::Kind;

// Formats with German digit grouping, so 12345 becomes "12.345".
QString number(qint64 n)
{
    return QLocale(QLocale::German).toString(n);
}

QString lineOf(int line)
{
    return line > 0 ? QString::number(line) : QStringLiteral("–");
}

// Turns protocol field names into the labels the page shows; a field not in the table is shown
// under its own name.
QString fieldLabel(const QString &field)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("NACHNAME"), QStringLiteral("Nachname")},   {QStringLiteral("VORNAME"), QStringLiteral("Vorname")},
        {QStringLiteral("LOGINNAME"), QStringLiteral("Loginname")}, {QStringLiteral("PERSONALNUMMER"), QStringLiteral("Personalnummer")},
        {QStringLiteral("ABTEILUNG"), QStringLiteral("Abteilung")}, {QStringLiteral("ESD_MESSUNG"), QStringLiteral("ESD-Test")},
        {QStringLiteral("INAKTIV"), QStringLiteral("Inaktiv")},     {QStringLiteral("SPRACHE"), QStringLiteral("Sprache")},
    };
    return labels.value(field, field);
}

// An empty old or new value shows as a marked "(leer)" so a cleared field stays visible; every
// other value is HTML-escaped.
QString shown(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("<span class=\"leer\">(leer)</span>") : HtmlEscape(value);
}

// "Feld: alt → neu" for every field the import changes.
QString changesOf(const ImportChange &change)
{
    // The differences come from ChangeProtocol::Differences over both sides' ProtocolFields, so
    // the list follows the same comparison the protocol uses.
    QString html = QStringLiteral("<ul class=\"aenderungen\">");
    QList<QPair<QString, QString>> before = change.before.ProtocolFields(), after = change.after.ProtocolFields();
    for (const ProtocolEntry &e : ChangeProtocol::Differences(QString(), 0, before, after)) {
        // FOTO is skipped here because the photo gets its own line below, naming the file in the
        // archive.
        if (e.feld == QLatin1String("FOTO"))
            continue;
        html += QStringLiteral("<li>%1: %2 → %3</li>").arg(fieldLabel(e.feld), shown(e.alt), shown(e.neu));
    }
    if (change.resetPin)
        html += QStringLiteral("<li>PIN: wird zurückgesetzt</li>");
    // The photo is "ersetzt" when the person already had a photo MD5, otherwise "neu".
    if (!change.photo.isEmpty())
        html += QStringLiteral("<li>Foto: %1 aus „%2“</li>")
                    .arg(change.before.fotoMd5.isEmpty() ? QStringLiteral("neu") : QStringLiteral("ersetzt"), HtmlEscape(change.photoFile));
    return html + QStringLiteral("</ul>");
}

// A left of zero or less (a table that showed everything) adds nothing. For example, 120 rows with
// RowsShown 100 give "… und 20 weitere."
QString more(qint64 left)
{
    return left > 0 ? QStringLiteral("<p>… und %1 weitere.</p>").arg(number(left)) : QString();
}

QString refusalTable(const QList<ImportRefusal> &refusals, const QString &id)
{
    QString html = QStringLiteral(
                       "<div class=\"tabelle\"><table id=\"%1\"><thead><tr><th>Zeile</th><th>Personalnummer</th><th>Name</th><th>Grund</th>"
                       "</tr></thead><tbody>")
                       .arg(id);
    // Only the first RowsShown refusals become rows; the rest are counted by more.
    for (int i = 0; i < refusals.size() && i < RowsShown; ++i) {
        const ImportRefusal &r = refusals.at(i);
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(lineOf(r.line), HtmlEscape(r.personalnummer), HtmlEscape(r.name), HtmlEscape(r.reason));
    }
    return html + QStringLiteral("</tbody></table></div>") + more(refusals.size() - RowsShown);
}

// Exact whole gigabytes print as GB, and anything else as megabytes rounded down. For example, 8
// GiB gives "8 GB", while 1610612736 bytes gives "1.536 MB".
QString megabytes(qint64 bytes)
{
    return bytes >= 1024 * 1024 * 1024 && bytes % (1024 * 1024 * 1024) == 0 ? QStringLiteral("%1 GB").arg(bytes >> 30)
                                                                            : QStringLiteral("%1 MB").arg(number(bytes >> 20));
}

// A person missing from the file is switched off only in the departments the file names.
int switchOffCount(const ImportPlan &plan)
{
    // Since Preview plans with switchOffMissing false, missingPeople holds the people the preview
    // offers to switch off, and this is their count.
    return int(plan.missingPeople.size());
}

// The line column is always a dash because these people are not in the file.
QString switchOffSection(const ImportPlan &plan, int count)
{
    QString html = QStringLiteral("<h2 id=\"abschnitt-abschalten\">Abschalten, wenn angehakt (%1)</h2>").arg(number(count));
    html += QStringLiteral(
        "<div class=\"tabelle\"><table id=\"abschalten\"><thead><tr><th>Zeile</th><th>Personalnummer</th><th>Name</th>"
        "<th>Loginname</th><th>Abteilung</th></tr></thead><tbody>");
    int listed = 0;
    for (const MissingPerson &m : plan.missingPeople) {
        // Rows stop at the smaller of RowsShown and HrImport::MissingListed.
        if (++listed > std::min(RowsShown, HrImport::MissingListed))
            break;
        html += QStringLiteral("<tr><td>–</td><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(HtmlEscape(m.personalnummer), HtmlEscape(m.name), HtmlEscape(m.loginname), HtmlEscape(m.abteilung));
    }
    return html + QStringLiteral("</tbody></table></div>") + more(count - RowsShown);
}

// The small picture of a new or changed photo, loaded when it scrolls into view.
QString thumbnail(const QByteArray &previewId, qsizetype index, const ImportChange &change)
{
    // No picture appears when the change brings no new photo, or when no preview was kept, since
    // the image URL needs the preview id.
    if (change.smallPicture.isEmpty() || previewId.isEmpty())
        return QString();
    // nr is the change's index in plan.changes, not its position within this table.
    return QStringLiteral(
               "<img class=\"importbild\" loading=\"lazy\" width=\"60\" height=\"75\" alt=\"Foto %1\" "
               "src=\"/stammdaten/import/bild?vorschau=%2&amp;nr=%3\">")
        .arg(HtmlEscape(change.after.FullName()), QString::fromLatin1(previewId))
        .arg(index);
}

QString section(const ImportPlan &plan, Kind kind, const QByteArray &previewId)
{
    // Both arrays are indexed by int(kind), so they rely on the enum order Add, Change, SwitchOff.
    static const char *const ids[] = {"neu", "geaendert", "abschalten"};
    static const char *const titles[] = {"Neu", "Geändert", "Abschalten"};
    const int index = int(kind);
    const int count = plan.Count(kind);
    QString html = QStringLiteral("<h2 id=\"abschnitt-%1\">%2 (%3)</h2>")
                       .arg(QLatin1String(ids[index]), QString::fromUtf8(titles[index]), number(count));
    // An empty section keeps its heading and count and says "Niemand." instead of showing a table.
    if (count == 0)
        return html + QStringLiteral("<p>Niemand.</p>");
    html += QStringLiteral("<div class=\"tabelle\"><table id=\"%1\"><thead><tr><th>Zeile</th><th>Personalnummer</th><th>Name</th>")
                .arg(QLatin1String(ids[index]));
    // The picture beside the name, where a phone still shows it.
    html += kind == Kind::Add      ? QStringLiteral("<th>Foto</th><th>Loginname</th><th>Abteilung</th><th>ESD-Test</th>")
            : kind == Kind::Change ? QStringLiteral("<th>Foto</th><th>Änderungen</th>")
                                   : QStringLiteral("<th>Loginname</th><th>Abteilung</th>");
    html += QStringLiteral("</tr></thead><tbody>");
    int listed = 0;
    // The loop walks every change of the plan and skips the other kinds, so i stays the plan-wide
    // index the thumbnail needs.
    for (qsizetype i = 0; i < plan.changes.size(); ++i) {
        const ImportChange &c = plan.changes.at(i);
        if (c.kind != kind)
            continue;
        // The loop breaks after RowsShown rows of this kind; more reports the rest from count.
        if (++listed > RowsShown)
            break;
        const PersonValues &p = c.after;
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td>")
                    .arg(lineOf(c.line), HtmlEscape(p.personalnummer), HtmlEscape(p.FullName()));
        // The cells match the header chosen above for each kind: Add shows photo, loginname,
        // department and ESD; Change shows photo and the changed fields.
        if (kind == Kind::Add)
            html += QStringLiteral("<td class=\"fotozelle\">%1%2</td><td>%3</td><td>%4</td><td>%5</td>")
                        .arg(thumbnail(previewId, i, c), HtmlEscape(c.photoFile), HtmlEscape(p.loginname), HtmlEscape(p.abteilung),
                             YesNo(p.esdTest));
        else if (kind == Kind::Change)
            html += QStringLiteral("<td class=\"fotozelle\">%1</td><td>%2</td>").arg(thumbnail(previewId, i, c), changesOf(c));
        else
            html += QStringLiteral("<td>%1</td><td>%2</td>").arg(HtmlEscape(p.loginname), HtmlEscape(p.abteilung));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table></div>") + more(count - RowsShown);
}

// The box in which the page's script shows how far the upload and the server are.
QString progressBox()
{
    // The box starts hidden with an empty progress bar; the page's import.js fills and shows it.
    return QStringLiteral(
        "<div class=\"importfortschritt\" id=\"import-fortschritt\" hidden role=\"status\" aria-live=\"polite\">"
        "<progress></progress> <span class=\"fortschritt-text\"></span></div>");
}

// An archive sent before (ImportArchives) that the form names, when it is still kept.
std::shared_ptr<const UploadedArchive> keptArchive(const StammdatenContext &context, const QString &id)
{
    // Find also checks that the id belongs to this session's form token and that the archive has
    // not expired.
    if (!context.importArchives || id.isEmpty())
        return nullptr;
    return context.importArchives->Find(context.viewer.formToken, id.toLatin1(), context.monotonicMs);
}

// A still-kept archive is offered again via the hidden "archiv" field and a note, so a form shown
// again after an error does not make the user upload the photos twice.
WebResponse uploadForm(const StammdatenContext &context, const QStringList &problems, int status, const QString &archiveId = QString())
{
    const std::shared_ptr<const UploadedArchive> archive = keptArchive(context, archiveId);
    QString html = QStringLiteral("<p class=\"nur-bildschirm\"><a href=\"/stammdaten\">← Zur Liste</a></p><h1>HR-Import</h1>");
    if (!problems.isEmpty())
        html += PageLayout::Notices(problems, QStringLiteral("fehler"));
    html += QStringLiteral(
        "<p>Eine CSV-Datei aus dem Personalsystem gleicht die Mitarbeiter ab: eine Kopfzeile mit den Spalten <strong>Personalnummer, "
        "Nachname, Vorname, Abteilung, Loginname, ESD-Test</strong> (J/N) und wahlweise <strong>Foto</strong> (Dateiname im ZIP-Archiv) "
        "und <strong>Sprache</strong> "
        "(de, en, pl, tr oder leer für die Sprache der Station; ohne die Spalte bleibt die Sprache, wie sie ist) und "
        "<strong>PIN zurücksetzen</strong> (J: die PIN der Person wird gelöscht; N oder leer: sie bleibt), "
        "Trennzeichen „;“ oder „,“, UTF-8 oder Windows-1252. Die Personalnummer verbindet eine Zeile mit dem Eintrag. Zuerst kommt eine "
        "Vorschau; gespeichert wird erst, wenn sie bestätigt ist.</p>");
    html += QStringLiteral(
                "<p>Die Fotos kommen als ZIP-Archiv (bis %1) und werden für sich hochgeladen, mit Fortschrittsanzeige. Ohne ZIP-Archiv "
                "behält jeder sein Foto.</p>")
                .arg(megabytes(context.archiveMaxBytes));
    html += QStringLiteral("<div id=\"import-fehler\" class=\"hinweise fehler\" hidden role=\"alert\"></div>");
    QString archiveField =
        QStringLiteral("<input type=\"hidden\" name=\"archiv\" value=\"%1\">").arg(archive ? QString::fromLatin1(archive->id) : QString());
    QString archiveNote;
    if (archive)
        archiveNote = QStringLiteral(
                          "<p class=\"hinweis-klein\" id=\"archiv-hinweis\">Schon hochgeladen: „%1“ mit %2 Dateien. "
                          "Ein anderes Archiv wählen, um es zu ersetzen.</p>")
                          .arg(HtmlEscape(archive->fileName), number(archive->photos));
    // The placeholders are: %1 the form token, %2 and %3 the archive and upload limits for the
    // script, %4 the archive field, %5 its note, %6 the progress box.
    html += QStringLiteral(
                "<form class=\"stammdatenformular\" id=\"import\" method=\"post\" action=\"/stammdaten/import\" "
                "enctype=\"multipart/form-data\" data-archiv-max=\"%2\" data-hochladen-max=\"%3\">%1"
                "<input type=\"hidden\" name=\"fortschritt\" value=\"\">%4"
                "<label>CSV-Datei <input type=\"file\" name=\"datei\" accept=\".csv,text/csv,text/plain\" required></label>"
                "<label>Fotos als ZIP-Archiv (wahlweise) <input type=\"file\" name=\"fotos\" id=\"fotos\" "
                "accept=\".zip,application/zip\"></label>%5"
                "<div class=\"knoepfe\"><button type=\"submit\">Vorschau zeigen</button></div>%6</form>")
                .arg(PageLayout::FormTokenField(context.viewer), QString::number(context.archiveMaxBytes),
                     QString::number(context.uploadMaxBytes), archiveField, archiveNote, progressBox());
    return StammdatenPage(context, QStringLiteral("HR-Import"), html, status, {QStringLiteral("import.js")});
}

QString missingNotice(const ImportPlan &plan, int inScopeCount)
{
    // Nothing is said when no active person is missing.
    if (plan.missing == 0)
        return QString();
    // When the file covers all departments, every missing person can be switched off, so no
    // department names are given.
    if (plan.coversAll)
        return PageLayout::Notices({QStringLiteral("%1 aktive Mitarbeiter mit Personalnummer fehlen in der Datei. Sie bleiben, wie sie "
                                                   "sind, außer beim Übernehmen ist „Fehlende abschalten“ angehakt.")
                                        .arg(number(plan.missing))});
    const QString departments = plan.coveredNames.isEmpty() ? QStringLiteral("(keine)") : plan.coveredNames.join(QStringLiteral(", "));
    // The file names only some departments, and none of their people are missing; everyone missing
    // belongs to other departments.
    if (inScopeCount == 0)
        return PageLayout::Notices({QStringLiteral("Die Datei nennt nur die Abteilungen %1; aus ihnen fehlt niemand. %2 aktive Mitarbeiter "
                                                   "anderer Abteilungen stehen nicht in der Datei und bleiben, wie sie sind.")
                                        .arg(departments, number(plan.missing))});
    return PageLayout::Notices(
        {QStringLiteral("Die Datei nennt nur die Abteilungen %1. %2 aktive Mitarbeiter mit Personalnummer fehlen in der Datei; "
                        "abschalten lassen sich nur die %3 aus diesen Abteilungen, die übrigen bleiben in jedem Fall, wie sie sind.")
             .arg(departments, number(plan.missing), number(inScopeCount))});
}

QString switchOffChoice(const ImportPlan &plan, int inScopeCount, bool ticked)
{
    // The checkbox is left out when nobody in the covered departments can be switched off.
    if (inScopeCount == 0)
        return QString();
    const QString scope =
        plan.coversAll
            ? QStringLiteral("Die Datei umfasst alle Abteilungen.")
            : QStringLiteral("Nur in den Abteilungen der Datei: %1.").arg(HtmlEscape(plan.coveredNames.join(QStringLiteral(", "))));
    // The box keeps the tick the user gave on the upload form.
    return QStringLiteral(
               "<label class=\"haken\"><input type=\"checkbox\" name=\"abschalten\" value=\"1\"%1> Fehlende abschalten: "
               "%2 Mitarbeiter, die in der Datei fehlen, werden inaktiv (nicht gelöscht). %3</label>")
        .arg(ticked ? QStringLiteral(" checked") : QString(), number(inScopeCount), scope);
}

}  // namespace

WebResponse Form(const StammdatenContext &context)
{
    // The "archiv" query parameter comes from the preview's back link and offers the same kept
    // archive again.
    return uploadForm(context, {}, 200, context.fields.Value(QStringLiteral("archiv")));
}

WebResponse Preview(const StammdatenContext &context)
{
    const std::optional<MultipartForm> form = PostedMultipart(context.request);
    // Without a parseable multipart body, csv stays null and the form is shown again with 422.
    const FormFile *csv = form ? form->File(QStringLiteral("datei")) : nullptr;
    const QString archiveId = form ? form->Fields().Value(QStringLiteral("archiv")) : QString();
    if (!csv)
        return uploadForm(context, {QStringLiteral("Bitte eine CSV-Datei wählen.")}, 422, archiveId);
    // The photos: an archive sent before (on disk), or one that came in this form.
    const FormFile *zip = form->File(QStringLiteral("fotos"));
    QByteArray photos;
    QString photosName;
    std::shared_ptr<const UploadedArchive> archive;
    // A ZIP sent in this form wins over a kept archive.
    if (zip) {
        photos = zip->data;
        photosName = zip->fileName;
    } else if (!archiveId.isEmpty()) {
        archive = keptArchive(context, archiveId);
        // The archive named by the form has expired or been replaced, so the user must choose it
        // again.
        if (!archive)
            return uploadForm(context,
                              {QStringLiteral("Das vorher hochgeladene ZIP-Archiv ist nicht mehr da (nach einer Stunde verworfen "
                                              "oder durch ein anderes ersetzt). Bitte das ZIP-Archiv erneut wählen.")},
                              422);
        photos = archive->body->Data();
        photosName = archive->fileName;
    }
    const bool switchOffTicked = form->Fields().Has(QStringLiteral("abschalten"));
    const QString job = form->Fields().Value(QStringLiteral("fortschritt"));
    ImportStepSink progress;
    if (context.importProgress)
        progress = context.importProgress->Sink(context.viewer.formToken, job);

    // Every person missing from the file is planned; the confirmation switches off those
    // of the departments the file names, and only when asked to.
    auto plan = std::make_shared<ImportPlan>(HrImport::Plan(context.connection, csv->data, photos, false, progress));
    // Finish runs after planning whether or not the plan found a problem.
    if (context.importProgress)
        context.importProgress->Finish(context.viewer.formToken, job);
    // An archive problem drops the archive id, since the archive itself is at fault; a CSV problem
    // keeps it so the photos need not be uploaded again.
    if (!plan->problem.isEmpty()) {
        if (plan->problemInArchive)
            return uploadForm(context,
                              {QStringLiteral("Das ZIP-Archiv „%1“ lässt sich nicht verwenden: %2").arg(photosName, plan->problem)}, 422);
        return uploadForm(context, {QStringLiteral("Die Datei „%1“ lässt sich nicht einlesen: %2").arg(csv->fileName, plan->problem)}, 422,
                          archiveId);
    }
    // The id is empty when no store exists or when Keep did not keep the plan, which the page
    // reports as a preview too large to hold.
    const QByteArray previewId =
        context.imports ? context.imports->Keep(context.viewer.formToken, plan, context.monotonicMs) : QByteArray();
    const int switchOffs = switchOffCount(*plan);
    // Only Add and Change are counted here, because the plan holds no switch-offs.
    const int writes = int(plan->changes.size());

    // The back link carries the archive's id so the upload form offers the same archive.
    QString html = QStringLiteral(
                       "<p class=\"nur-bildschirm\"><a href=\"/stammdaten/import%1\">← Andere Datei wählen</a></p>"
                       "<h1>HR-Import: Vorschau</h1>")
                       .arg(archive ? QStringLiteral("?archiv=") + QString::fromLatin1(archive->id) : QString());
    QString source = QStringLiteral("„%1“: %2 Zeilen").arg(HtmlEscape(csv->fileName), number(plan->rows));
    if (plan->windows1252)
        source += QStringLiteral(" (auch Zeilen in Windows-1252)");
    if (!photosName.isEmpty())
        source += QStringLiteral("; Fotos aus „%1“").arg(HtmlEscape(photosName));
    html += QStringLiteral("<p>Datei %1. Noch ist nichts gespeichert.</p>").arg(source);
    html +=
        QStringLiteral(
            "<ul class=\"importsumme\" id=\"summe\"><li><strong>%1</strong> neu</li><li><strong>%2</strong> geändert</li>"
            "<li><strong>%3</strong> abschalten</li><li><strong>%4</strong> abgelehnt</li><li><strong>%5</strong> unverändert</li></ul>")
            .arg(number(plan->Count(Kind::Add)), number(plan->Count(Kind::Change)), number(switchOffs), number(plan->refusals.size()),
                 number(plan->unchanged));
    if (plan->photosKept > 0)
        html += PageLayout::Notices({QStringLiteral("Ohne ZIP-Archiv: %1 Zeilen nennen ein Foto; diese Mitarbeiter behalten ihr "
                                                    "bisheriges Foto.")
                                         .arg(number(plan->photosKept))});
    html += missingNotice(*plan, switchOffs);
    // A "changes nothing" notice still lets switch-offs be confirmed when there are any.
    if (writes == 0)
        html += PageLayout::Notices(
            {QStringLiteral("Die Datei ändert nichts: alle gültigen Zeilen stimmen schon mit den Stammdaten überein.")});
    // The three cases are: nothing to save, no kept preview (so no confirm button), or the confirm
    // form.
    if (writes == 0 && switchOffs == 0) {
        // Nothing to confirm.
    } else if (previewId.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Die Vorschau ist zu groß, um sie bis zur Bestätigung aufzuheben. Bitte die Datei in "
                                                    "kleineren Teilen einlesen.")},
                                    QStringLiteral("fehler"));
    } else {
        // The hidden "vorschau" field carries the preview id that Confirm passes to Take; the
        // button names only the writes, since switch-offs depend on the checkbox.
        html += QStringLiteral(
                    "<form id=\"uebernehmen\" method=\"post\" action=\"/stammdaten/import/uebernehmen\">%1"
                    "<input type=\"hidden\" name=\"vorschau\" value=\"%2\"><input type=\"hidden\" name=\"fortschritt\" value=\"\">%4"
                    "<div class=\"knoepfe\"><button type=\"submit\">%3 Änderungen übernehmen</button> "
                    "<a class=\"knopf\" href=\"/stammdaten/import\">Verwerfen</a></div>%5"
                    "<p class=\"hinweis-klein\">Jeder Mitarbeiter wird für sich gespeichert; wer seit der Vorschau geändert wurde, "
                    "bleibt unverändert und wird genannt.</p></form>")
                    .arg(PageLayout::FormTokenField(context.viewer), QString::fromLatin1(previewId), number(writes),
                         switchOffChoice(*plan, switchOffs, switchOffTicked), progressBox());
    }
    html += QStringLiteral("<h2 id=\"abschnitt-abgelehnt\">Abgelehnt (%1)</h2>").arg(number(plan->refusals.size()));
    html += plan->refusals.isEmpty() ? QStringLiteral("<p>Keine Zeile.</p>") : refusalTable(plan->refusals, QStringLiteral("abgelehnt"));
    // Switch-offs are not part of plan.changes, so they get their own section built from
    // missingPeople.
    html += section(*plan, Kind::Add, previewId) + section(*plan, Kind::Change, previewId);
    if (switchOffs > 0)
        html += switchOffSection(*plan, switchOffs);
    return StammdatenPage(context, QStringLiteral("HR-Import: Vorschau"), html, 200, {QStringLiteral("import.js")});
}

WebResponse Confirm(const StammdatenContext &context)
{
    // Take needs the same form token that kept the plan; a missing, expired or foreign id gives
    // 409 and saves nothing.
    const QByteArray previewId = context.fields.Value(QStringLiteral("vorschau")).toLatin1();
    const std::shared_ptr<const ImportPlan> plan =
        context.imports ? context.imports->Take(context.viewer.formToken, previewId, context.monotonicMs) : nullptr;
    if (!plan)
        return StammdatenPage(
            context, QStringLiteral("HR-Import"),
            QStringLiteral("<h1>HR-Import</h1>")
                + PageLayout::Notices({QStringLiteral("Diese Vorschau gibt es nicht mehr (schon übernommen, abgelaufen oder aus "
                                                      "einer anderen Anmeldung). Es wurde nichts gespeichert. Bitte die Datei "
                                                      "erneut hochladen.")},
                                      QStringLiteral("fehler"))
                + QStringLiteral("<p><a class=\"knopf\" href=\"/stammdaten/import\">Zum HR-Import</a></p>"),
            409);
    // Exactly what the preview listed: the switched off only when ticked.
    ImportPlan chosen = *plan;
    QList<ImportRefusal> changedSince;
    // SwitchOffs reads the missing people as they are now; anyone changed since the preview goes
    // into changedSince and is not switched off.
    if (context.fields.Has(QStringLiteral("abschalten")))
        chosen.changes << HrImport::SwitchOffs(context.connection, *plan, changedSince);
    const QString job = context.fields.Value(QStringLiteral("fortschritt"));
    ImportStepSink progress;
    if (context.importProgress)
        progress = context.importProgress->Sink(context.viewer.formToken, job);
    // The origin "Import" is recorded in the change protocol for every person saved.
    ImportOutcome outcome =
        HrImport::Apply(context.connection, chosen, context.viewer.user, context.now, QStringLiteral("Import"), progress);
    // The people left alone because they changed since the preview are reported along with those
    // the database refused.
    outcome.failed << changedSince;
    if (context.importProgress)
        context.importProgress->Finish(context.viewer.formToken, job);
    QString html = QStringLiteral("<h1>HR-Import übernommen</h1>");
    // The total includes people skipped as changed since, so it matches what the preview promised.
    QStringList notices{
        QStringLiteral("%1 von %2 Mitarbeitern gespeichert. Die Stationen zeigen die Änderungen beim nächsten Neuladen der Liste.")
            .arg(number(outcome.saved), number(chosen.changes.size() + changedSince.size()))};
    // stopped means the database failed and the remaining people were never tried.
    if (outcome.stopped)
        notices << QStringLiteral(
            "Der Import wurde angehalten, weil die Datenbank nicht mehr antwortete. Was gespeichert ist, bleibt; "
            "die Datei erneut einlesen, um den Rest zu übernehmen.");
    // The notice is marked as an error as soon as anyone was not saved.
    html += PageLayout::Notices(notices, outcome.failed.isEmpty() ? QStringLiteral("hinweis") : QStringLiteral("fehler"));
    html += QStringLiteral(
                "<ul class=\"importsumme\" id=\"ergebnis\"><li><strong>%1</strong> gespeichert</li><li><strong>%2</strong> "
                "nicht gespeichert</li></ul>")
                .arg(number(outcome.saved), number(outcome.failed.size()));
    if (!outcome.failed.isEmpty())
        html += QStringLiteral("<h2>Nicht gespeichert</h2>") + refusalTable(outcome.failed, QStringLiteral("nicht-gespeichert"));
    html += QStringLiteral("<p><a href=\"/stammdaten\">Zur Liste</a> · <a href=\"/stammdaten/protokoll\">Änderungsprotokoll</a></p>");
    return StammdatenPage(context, QStringLiteral("HR-Import übernommen"), html);
}

}  // namespace ImportPages
