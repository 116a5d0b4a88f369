/*
 * Builds the HTML for the absences part of a person's master-data form and handles its posts, plus
 * the two-step CSV import. `Section` lists the person's absences with button forms. Each carries
 * the absence id, the person and `Absence::Version`, so `Change` can check the absence belongs to
 * that person and `AbsenceStore` can refuse a stale version. The import first takes a multipart
 * upload and shows the `Plan` as a preview. Its confirm form sends the file back as base64,
 * together with the number of new absences, to `Import`'s second step, which runs `Apply`. Success
 * redirects to the upload form with the count; anything else shows the new preview again.
 */
#include "auswertung/stammdaten/AbsencePages.h"

#include "auswertung/http/Multipart.h"
#include "auswertung/pages/Html.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/AbsenceImport.h"
#include "auswertung/stammdaten/AbsenceStore.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "platform/Convert.h"

namespace AbsencePages {
namespace {

// Passed to `AbsenceStore::OfPerson` as the most absences one person's form lists.
constexpr int kShownOnForm = 50;
// Rows of the preview's table of new absences; the count says how many there are in all.
constexpr int kPreviewRows = 500;

// Compared by whole days. With von 01.12, bis 05.12 and today 03.12, neither test holds, so it is
// "heute abwesend". Today 06.12 gives "vorbei".
QString stateOf(const Absence &a, const QDate &today)
{
    if (a.bis < today)
        return QStringLiteral("vorbei");
    if (a.von > today)
        return QStringLiteral("geplant");
    return QStringLiteral("heute abwesend");
}

QString hiddenFields(const StammdatenContext &context, const Absence &a, const QString &action)
{
    // Every button form sends the form token, the action, the id, the person and the current
    // version digest, which `Change` reads back.
    return QStringLiteral(
               "%1<input type=\"hidden\" name=\"aktion\" value=\"%2\"><input type=\"hidden\" name=\"id\" value=\"%3\">"
               "<input type=\"hidden\" name=\"mitarbeiter\" value=\"%4\"><input type=\"hidden\" name=\"version\" value=\"%5\">")
        .arg(PageLayout::FormTokenField(context.viewer), action, QString::number(a.id), QString::number(a.mitarbeiterId), a.Version());
}

// `question`: asked before the form goes (stammdaten.js), for what cannot be taken back by a click.
QString button(const StammdatenContext &context, const Absence &a, const QString &action, const QString &caption,
               const QString &question = QString())
{
    // The question is HTML-escaped into `data-frage`; without a question no attribute is written.
    return QStringLiteral(
               "<form class=\"inline\" method=\"post\" action=\"/stammdaten/abwesenheit\">%1<button type=\"submit\" "
               "data-aktion=\"%2\"%3>%4</button></form>")
        .arg(hiddenFields(context, a, action), action,
             question.isEmpty() ? QString() : QStringLiteral(" data-frage=\"%1\"").arg(HtmlEscape(question)), caption);
}

QString kindOptions(const QString &selected)
{
    QString html;
    for (const QString &kind : Absences::Kinds())
        html += QStringLiteral("<option%1>%2</option>").arg(kind == selected ? QStringLiteral(" selected") : QString(), HtmlEscape(kind));
    return html;
}

// Other days or another kind: opened beside the absence, sent like the line that adds one.
QString editForm(const StammdatenContext &context, const Absence &a)
{
    // It sends `aendern` with the version from when the page was built, so the store can refuse
    // the change when the absence was changed meanwhile.
    return QStringLiteral(
               "<details class=\"aendern\"><summary>Ändern</summary><form class=\"stammdatenformular zeile\" method=\"post\" "
               "action=\"/stammdaten/abwesenheit\">%1<label>Art <select name=\"art\">%2</select></label>%3%4<div class=\"knoepfe\">"
               "<button type=\"submit\" data-aktion=\"aendern\">Speichern</button></div></form></details>")
        .arg(hiddenFields(context, a, QStringLiteral("aendern")), kindOptions(a.art),
             HtmlParts::DateInput(QStringLiteral("von"), QStringLiteral("von"), a.von),
             HtmlParts::DateInput(QStringLiteral("bis"), QStringLiteral("bis"), a.bis));
}

QString lineTable(const QList<AbsenceImportLine> &lines, bool withReason, int limit)
{
    QString html = QStringLiteral(
                       "<div class=\"tabelle\"><table><thead><tr><th>Zeile</th><th>Personalnummer</th><th>Name</th>"
                       "<th>Art</th><th>von</th><th>bis</th>%1</tr></thead><tbody>")
                       .arg(withReason ? QStringLiteral("<th>Grund</th>") : QString());
    // At most `limit` rows are built; the rest is only counted below the table.
    for (int i = 0; i < lines.size() && i < limit; ++i) {
        const AbsenceImportLine &l = lines.at(i);
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td>%7</tr>")
                    .arg(QString::number(l.line), HtmlEscape(l.personalnummer), HtmlEscape(l.person), HtmlEscape(l.absence.art),
                         l.absence.von.isValid() ? DateToStr(l.absence.von) : QString(),
                         l.absence.bis.isValid() ? DateToStr(l.absence.bis) : QString(),
                         withReason ? QStringLiteral("<td>%1</td>").arg(HtmlEscape(l.reason)) : QString());
    }
    html += QStringLiteral("</tbody></table></div>");
    // E.g. 620 lines with a limit of 500 adds "… und 120 weitere."
    if (lines.size() > limit)
        html += QStringLiteral("<p>… und %1 weitere.</p>").arg(HtmlParts::Number(int(lines.size()) - limit));
    return html;
}

QString uploadForm(const StammdatenContext &context)
{
    // The upload names step `vorschau`. `Import` only tests for `eintragen`, so every other step
    // is treated as an upload.
    return QStringLiteral(
               "<form class=\"stammdatenformular\" id=\"abwesenheitsimport\" method=\"post\" action=\"/stammdaten/abwesenheiten\" "
               "enctype=\"multipart/form-data\">%1<input type=\"hidden\" name=\"schritt\" value=\"vorschau\">"
               "<label>CSV-Datei <input type=\"file\" name=\"datei\" accept=\".csv,text/csv\" required></label>"
               "<div class=\"knoepfe\"><button type=\"submit\">Vorschau</button></div></form>")
        .arg(PageLayout::FormTokenField(context.viewer));
}

QString importHead()
{
    return QStringLiteral(
        "<p class=\"nur-bildschirm\"><a href=\"/stammdaten\">← Zur Liste</a></p><h1>Abwesenheiten importieren</h1>"
        "<p>Eine CSV-Datei mit der Kopfzeile <code>Personalnummer;von;bis;Art</code> (Trennzeichen „;“ oder „,“; UTF-8 oder "
        "Windows-1252, wie Excel speichert). Datum als TT.MM.JJJJ, Art: Urlaub, krank, Dienstreise oder Schulung. Erst die "
        "Vorschau zeigt, was eingetragen würde; eingetragen wird erst nach der Bestätigung. Dieselbe Datei ein zweites Mal "
        "ändert nichts.</p>");
}

WebResponse preview(const StammdatenContext &context, const QByteArray &file, const AbsenceImportPlan &plan, const QStringList &notices,
                    int status)
{
    QString html = importHead();
    if (!notices.isEmpty())
        html += PageLayout::Notices(notices);
    // An unreadable file shows its problems and the upload form again, always with 422, whatever
    // `status` was passed.
    if (!plan.Readable()) {
        html += PageLayout::Notices(plan.problems, QStringLiteral("fehler")) + uploadForm(context);
        return StammdatenPage(context, QStringLiteral("Abwesenheiten importieren"), html, 422);
    }
    // The three counts carry `data-anzahl` markers for the page's script; they count every line,
    // not only the rows shown.
    html += QStringLiteral(
                "<p class=\"summen\" id=\"vorschau\"><span data-anzahl=\"neu\">%1</span> werden eingetragen · "
                "<span data-anzahl=\"bekannt\">%2</span> sind schon eingetragen · <span data-anzahl=\"abgelehnt\">%3</span> "
                "Zeilen abgelehnt</p>")
                .arg(plan.added.size())
                .arg(plan.known.size())
                .arg(plan.refused.size());
    if (!plan.refused.isEmpty())
        html += QStringLiteral("<h2>Abgelehnte Zeilen</h2>") + lineTable(plan.refused, true, kPreviewRows);
    if (!plan.added.isEmpty()) {
        html += QStringLiteral("<h2>Neue Abwesenheiten</h2>") + lineTable(plan.added, false, kPreviewRows);
        // The whole file goes back base64-encoded in a hidden field, so the second step needs
        // nothing kept on the server. `erwartet` is the count `Apply` compares with its fresh
        // plan.
        html +=
            QStringLiteral(
                "<form method=\"post\" action=\"/stammdaten/abwesenheiten\" id=\"bestaetigen\" enctype=\"multipart/form-data\">%1"
                "<input type=\"hidden\" name=\"schritt\" value=\"eintragen\"><input type=\"hidden\" name=\"erwartet\" value=\"%2\">"
                "<input type=\"hidden\" name=\"daten\" value=\"%3\"><div class=\"knoepfe\"><button type=\"submit\">%4 "
                "eintragen</button> <a href=\"/stammdaten/abwesenheiten\">Abbrechen</a></div></form>")
                .arg(PageLayout::FormTokenField(context.viewer), QString::number(plan.added.size()), QString::fromLatin1(file.toBase64()),
                     plan.added.size() == 1 ? QStringLiteral("1 Abwesenheit") : QStringLiteral("%1 Abwesenheiten").arg(plan.added.size()));
    } else {
        // Without new absences there is no confirm form, only this notice.
        html += PageLayout::Notices({QStringLiteral("Nichts einzutragen.")});
    }
    if (!plan.known.isEmpty())
        html += QStringLiteral("<details><summary>Schon eingetragen (%1)</summary>%2</details>")
                    .arg(QString::number(plan.known.size()), lineTable(plan.known, false, kPreviewRows));
    return StammdatenPage(context, QStringLiteral("Abwesenheiten importieren: Vorschau"), html, status);
}

}  // namespace

QString Section(const StammdatenContext &context, int mitarbeiterId)
{
    const QDate today = context.now.date();
    QString html = QStringLiteral("<section class=\"abwesenheiten\" id=\"abwesenheiten\"><h2>Abwesenheiten</h2>");
    // At most `kShownOnForm` absences are fetched for the form.
    const QList<Absence> absences = AbsenceStore::OfPerson(context.connection, mitarbeiterId, kShownOnForm);
    if (absences.isEmpty()) {
        html += QStringLiteral("<p>Keine Abwesenheit eingetragen.</p>");
    } else {
        html += QStringLiteral(
            "<div class=\"tabelle\"><table id=\"abwesenheitsliste\"><thead><tr><th>Art</th><th>von</th><th>bis</th><th>Stand</th>"
            "<th></th></tr></thead><tbody>");
        for (const Absence &a : absences) {
            QString buttons;
            // "Heute zurück" is only offered when the absence began before today and has not
            // ended. One that starts today gets no such button.
            if (a.von < today && a.bis >= today)
                buttons += button(context, a, QStringLiteral("beenden"), QStringLiteral("Heute zurück"));
            // Removal asks first, naming the absence by its `Text`.
            buttons += button(context, a, QStringLiteral("entfernen"), QStringLiteral("Entfernen"),
                              QStringLiteral("„%1“ entfernen? Sie zählt dann nirgends mehr.").arg(a.Text()));
            buttons += editForm(context, a);
            html +=
                QStringLiteral("<tr data-abwesenheit=\"%1\"><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td class=\"knoepfe\">%6</td></tr>")
                    .arg(QString::number(a.id), HtmlEscape(a.art), DateToStr(a.von), DateToStr(a.bis), stateOf(a, today), buttons);
        }
        html += QStringLiteral("</tbody></table></div>");
    }
    // The form for a new absence starts with both dates on today.
    html += QStringLiteral(
                "<form class=\"stammdatenformular zeile\" id=\"abwesenheit\" method=\"post\" action=\"/stammdaten/abwesenheit\">%1"
                "<input type=\"hidden\" name=\"aktion\" value=\"neu\"><input type=\"hidden\" name=\"mitarbeiter\" value=\"%2\">"
                "<label>Art <select name=\"art\">%3</select></label>%4%5<div class=\"knoepfe\"><button type=\"submit\">Abwesenheit "
                "eintragen</button></div></form>")
                .arg(PageLayout::FormTokenField(context.viewer), QString::number(mitarbeiterId), kindOptions(QString()),
                     HtmlParts::DateInput(QStringLiteral("von"), QStringLiteral("von"), today),
                     HtmlParts::DateInput(QStringLiteral("bis"), QStringLiteral("bis"), today));
    html += QStringLiteral(
        "<p class=\"hinweis\">Wer heute abwesend ist, steht auf „Heute“ und in den Auswertungen als „abwesend“ "
        "und zählt nicht als „nicht getestet“. Die Station zeigt ihn weiter.</p></section>");
    return html;
}

SaveOutcome Change(const StammdatenContext &context, int &person)
{
    const FormFields &f = context.fields;
    const QString action = f.Value(QStringLiteral("aktion"));
    bool ok = false;
    person = f.Value(QStringLiteral("mitarbeiter")).toInt(&ok);
    // A missing or non-numeric person, or an id of 1 or below, is refused. `person` is reset to 0
    // so the caller does not use it.
    if (!ok || person <= 1) {
        person = 0;
        return SaveOutcome{0, {QStringLiteral("Zu dieser Abwesenheit gehört kein gültiger Mitarbeiter.")}, false};
    }
    if (action == QLatin1String("neu")) {
        Absence absence;
        absence.mitarbeiterId = person;
        absence.von = Absences::ParseDate(f.Value(QStringLiteral("von")));
        absence.bis = Absences::ParseDate(f.Value(QStringLiteral("bis")));
        // A known kind is normalised. An unknown one is passed on as typed rather than as an empty
        // kind.
        absence.art = Absences::KindOf(f.Value(QStringLiteral("art")));
        if (absence.art.isEmpty())
            absence.art = f.Value(QStringLiteral("art"));
        return AbsenceStore::Add(context.connection, absence, context.viewer.user, context.now);
    }
    // Any other action is refused before anything is looked up.
    if (action != QLatin1String("beenden") && action != QLatin1String("entfernen") && action != QLatin1String("aendern"))
        return SaveOutcome{0, {QStringLiteral("Unbekannte Aktion „%1“.").arg(action)}, false};
    // A missing or non-numeric id becomes 0 here.
    const int id = f.Value(QStringLiteral("id")).toInt();
    const QString version = f.Value(QStringLiteral("version"));
    // Checked for every action but "neu": the absence must exist and belong to the person the form
    // was sent for.
    const std::optional<Absence> absence = AbsenceStore::Find(context.connection, id);
    // Only an absence of the person whose form sent it.
    if (!absence || absence->mitarbeiterId != person)
        return SaveOutcome{0, {QStringLiteral("Diese Abwesenheit gibt es bei diesem Mitarbeiter nicht.")}, false};
    if (action == QLatin1String("aendern")) {
        Absence changed;
        changed.von = Absences::ParseDate(f.Value(QStringLiteral("von")));
        changed.bis = Absences::ParseDate(f.Value(QStringLiteral("bis")));
        // The kind goes on as typed, without `KindOf`, unlike the "neu" branch.
        changed.art = f.Value(QStringLiteral("art"));
        return AbsenceStore::Edit(context.connection, id, version, changed, context.viewer.user, context.now);
    }
    // "beenden" ends the absence on today's date; "entfernen" withdraws it. Both pass the version
    // from the form.
    return action == QLatin1String("beenden")
               ? AbsenceStore::End(context.connection, id, version, context.now.date(), context.viewer.user, context.now)
               : AbsenceStore::Withdraw(context.connection, id, version, context.viewer.user, context.now);
}

WebResponse ImportForm(const StammdatenContext &context)
{
    QString html = importHead();
    // The count comes from the redirect's query string. `toInt` turns non-numeric text into 0.
    if (const QString count = context.fields.Value(QStringLiteral("eingetragen")); !count.isEmpty())
        html += PageLayout::Notices({QStringLiteral("%1 Abwesenheiten eingetragen.").arg(count.toInt())});
    html += uploadForm(context);
    return StammdatenPage(context, QStringLiteral("Abwesenheiten importieren"), html);
}

WebResponse Import(const StammdatenContext &context)
{
    // Only step `eintragen` writes; every other request is handled as an upload.
    if (context.fields.Value(QStringLiteral("schritt")) == QLatin1String("eintragen")) {
        // The file comes back from the preview's hidden base64 field, not from an upload.
        const QByteArray file = QByteArray::fromBase64(context.fields.Value(QStringLiteral("daten")).toLatin1());
        bool written = false;
        const AbsenceImportPlan plan = AbsenceImport::Apply(
            context.connection, file, context.fields.Value(QStringLiteral("erwartet")).toInt(), context.viewer.user, context.now, written);
        if (!written)
            return preview(context, file, plan,
                           {QStringLiteral("Inzwischen hat sich etwas geändert; es wurde nichts eingetragen. Bitte die Vorschau "
                                           "erneut prüfen.")},
                           409);
        // Redirecting after the write keeps a reload of the result page from posting the import
        // again.
        return WebResponse::Redirect(QByteArray("/stammdaten/abwesenheiten?eingetragen=") + QByteArray::number(plan.added.size()));
    }
    const std::optional<MultipartForm> form = PostedMultipart(context.request);
    const FormFile *file = form ? form->File(QStringLiteral("datei")) : nullptr;
    if (!file)
        return preview(context, {}, AbsenceImportPlan{{QStringLiteral("Bitte eine CSV-Datei wählen.")}, {}, {}, {}}, {}, 422);
    // The raw bytes go to the preview so its confirm form can send the same file back.
    return preview(context, file->data, AbsenceImport::Plan(context.connection, file->data), {}, 200);
}

}  // namespace AbsencePages
