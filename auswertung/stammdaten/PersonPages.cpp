/*
 * Serves one person's pages: the edit form for a new or an existing person, its save, and the save
 * of an absence entry. form builds the page: the fields first, then for an existing person the
 * photo upload, the PIN and absence sections, the information links and the latest protocol rows.
 * Each form carries the version its values were loaded as. Save passes that version back to
 * PersonStore::Save, which reports a change in between as changedMeanwhile and so gives a 409.
 * Saves that succeed redirect to the person's form with gespeichert=1, which Form shows as a
 * notice.
 */
#include "auswertung/stammdaten/PersonPages.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/AbsencePages.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/PersonStore.h"
#include "auswertung/stammdaten/PinPages.h"
#include "auswertung/stammdaten/ProtocolPage.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "platform/Languages.h"

namespace PersonPages {
namespace {

// Protocol rows shown below a person's form; the rest is on the protocol page.
constexpr int kProtocolRowsOnForm = 20;

// The camera and crop script is loaded only when photo is set, which form does only for an
// existing person.
WebResponse page(const StammdatenContext &context, const QString &title, const QString &html, int status = 200, bool photo = false)
{
    PageParts parts;
    if (photo)
        parts.scripts = {QStringLiteral("stammdaten.js")};
    parts.title = title;
    parts.active = QStringLiteral("stammdaten");
    parts.viewer = context.viewer;
    parts.html = html;
    return PageLayout::Page(parts, status);
}

QString textField(const QString &name, const QString &label, const QString &value, int maxLength, bool required = false)
{
    // Only the value is escaped; label and name are fixed text. maxLength comes from the
    // PersonForm limits, so the browser stops at the same length.
    return QStringLiteral("<label>%1 <input type=\"text\" name=\"%2\" value=\"%3\" maxlength=\"%4\"%5></label>")
        .arg(label, name, HtmlEscape(value), QString::number(maxLength), required ? QStringLiteral(" required") : QString());
}

QString checkBox(const QString &name, const QString &label, bool checked)
{
    return QStringLiteral("<label class=\"haken\"><input type=\"checkbox\" name=\"%1\" value=\"1\"%2> %3</label>")
        .arg(name, checked ? QStringLiteral(" checked") : QString(), label);
}

QString departmentSelect(const QList<Department> &departments, int selected)
{
    // Any selected value up to 1, including 0, selects "(keine)".
    QString html = QStringLiteral("<label>Abteilung <select name=\"abteilung\"><option value=\"1\"%1>(keine)</option>")
                       .arg(selected <= 1 ? QStringLiteral(" selected") : QString());
    for (const Department &d : departments) {
        // A switched-off department is offered only to the person still in it.
        if (d.inaktiv && d.id != selected)
            continue;
        html += QStringLiteral("<option value=\"%1\"%2>%3%4</option>")
                    .arg(QString::number(d.id), d.id == selected ? QStringLiteral(" selected") : QString(), HtmlEscape(d.name),
                         d.inaktiv ? QStringLiteral(" (abgeschaltet)") : QString());
    }
    return html + QStringLiteral("</select></label>");
}

// The language the station speaks to the person in. A code the station does not speak
// (written by another program) is what the station does with it: its own language.
QString languageSelect(const QString &selected)
{
    // An empty value means "wie die Station". A code not in Languages::All() selects no option,
    // and the browser then shows the first one, "wie die Station", which is what the station does
    // with such a code.
    QString html = QStringLiteral("<label>Sprache an der Station <select name=\"sprache\"><option value=\"\"%1>wie die Station</option>")
                       .arg(selected.isEmpty() ? QStringLiteral(" selected") : QString());
    for (const Languages::Language &language : Languages::All())
        html += QStringLiteral("<option value=\"%1\"%2>%3 (%4)</option>")
                    .arg(language.Code, language.Code == selected ? QStringLiteral(" selected") : QString(), language.GermanName,
                         language.NativeName);
    return html + QStringLiteral("</select></label>");
}

// The photo with its upload form: a file (a phone offers its camera there too) or the
// page's own camera where the browser has one (stammdaten.js); the preview lets the
// person place the 3:4 frame, whose position goes along in links/oben/breite.
QString photoSection(const StammdatenContext &context, const PersonValues &p, const QString &version)
{
    QString html = QStringLiteral("<section class=\"foto\"><h2>Foto</h2><div class=\"foto-bereich\">");
    // An empty fotoMd5 means no photo. Otherwise its value goes into the image URL as v, so a new
    // photo gets a new address.
    if (p.fotoMd5.isEmpty())
        html += QStringLiteral("<p class=\"kein-foto\">Noch kein Foto.</p>");
    else
        html += QStringLiteral("<img id=\"foto-jetzt\" src=\"/stammdaten/foto?id=%1&amp;v=%2\" alt=\"Foto von %3\">")
                    .arg(QString::number(p.id), HtmlEscape(p.fotoMd5), HtmlEscape(p.FullName()));
    // The id and the version go with the photo post. links, oben and breite stay empty unless the
    // page's script fills them from the placed frame.
    html += QStringLiteral(
                "<form id=\"fotoformular\" method=\"post\" action=\"/stammdaten/foto\" enctype=\"multipart/form-data\">%1"
                "<input type=\"hidden\" name=\"id\" value=\"%2\"><input type=\"hidden\" name=\"version\" value=\"%3\">"
                "<input type=\"hidden\" name=\"links\" id=\"links\"><input type=\"hidden\" name=\"oben\" id=\"oben\">"
                "<input type=\"hidden\" name=\"breite\" id=\"breite\">"
                "<label>Bild wählen (JPEG, PNG; höchstens 20 MB) <input type=\"file\" name=\"foto\" id=\"fotodatei\" "
                "accept=\"image/*\"></label>"
                "<p><button type=\"button\" id=\"kamera-an\" hidden>Kamera einschalten</button></p>"
                "<p class=\"hinweis\" id=\"kamera-hinweis\" hidden></p>"
                "<div id=\"kamera\" hidden><div class=\"kamerabild\"><video id=\"video\" autoplay playsinline muted></video>"
                "<div class=\"kamerarahmen\"></div></div><button type=\"button\" id=\"aufnehmen\">Aufnehmen</button></div>"
                "<div id=\"vorschau-bereich\" hidden><p>Den Rahmen auf das Gesicht schieben; der Regler ändert seine Größe.</p>"
                "<div class=\"vorschau\"><img id=\"vorschau\" alt=\"Vorschau\"><div id=\"rahmen\"></div></div>"
                "<label>Ausschnitt <input type=\"range\" id=\"groesse\" min=\"20\" max=\"100\" value=\"100\"></label></div>"
                "<p><button type=\"submit\">Foto speichern</button></p></form></div></section>")
                .arg(PageLayout::FormTokenField(context.viewer), QString::number(p.id), HtmlEscape(version));
    return html;
}

// The form with the given values; `version` is what the values were loaded as.
WebResponse form(const StammdatenContext &context, const PersonValues &p, const QString &version, const QStringList &problems,
                 const QStringList &notices, int status)
{
    // id 0 marks a new person; only existing entries are written to the access log when viewed.
    const bool neu = p.id == 0;
    if (!neu)
        context.RecordView(AccessLog::Stammdaten, p.id);
    const QString title = neu ? QStringLiteral("Neuer Mitarbeiter") : p.FullName();
    QString html =
        QStringLiteral("<p class=\"nur-bildschirm\"><a href=\"/stammdaten\">← Zur Liste</a></p><h1>%1</h1>").arg(HtmlEscape(title));
    if (!problems.isEmpty())
        html += PageLayout::Notices(problems, QStringLiteral("fehler"));
    if (!notices.isEmpty())
        html += PageLayout::Notices(notices);
    html += QStringLiteral("<form class=\"stammdatenformular\" id=\"person\" method=\"post\" action=\"/stammdaten/person\">");
    html += PageLayout::FormTokenField(context.viewer);
    // A new person posts an empty id. The version is passed in rather than taken from p, so a
    // refused form keeps the version the user started from.
    html += QStringLiteral("<input type=\"hidden\" name=\"id\" value=\"%1\"><input type=\"hidden\" name=\"version\" value=\"%2\">")
                .arg(neu ? QString() : QString::number(p.id), HtmlEscape(version));
    html += textField(QStringLiteral("nachname"), QStringLiteral("Nachname"), p.nachname, PersonForm::MaxName, true);
    html += textField(QStringLiteral("vorname"), QStringLiteral("Vorname"), p.vorname, PersonForm::MaxName);
    html += textField(QStringLiteral("loginname"), QStringLiteral("Loginname"), p.loginname, PersonForm::MaxLogin);
    html += textField(QStringLiteral("personalnummer"), QStringLiteral("Personalnummer"), p.personalnummer, PersonForm::MaxPersonalnummer);
    html += departmentSelect(PersonStore::Departments(context.connection), p.abteilungId);
    html += languageSelect(p.sprache);
    html += checkBox(QStringLiteral("esd_test"), QStringLiteral("Nimmt an der ESD-Prüfung teil"), p.esdTest);
    html += checkBox(QStringLiteral("inaktiv"), QStringLiteral("Inaktiv (ausgeschieden; wird nicht gelöscht)"), p.inaktiv);
    html += checkBox(QStringLiteral("gast"), QStringLiteral("Gasteintrag (Loginname beginnt mit „Gast“)"), p.Gast());
    html += QStringLiteral("<div class=\"knoepfe\"><button type=\"submit\">Speichern</button></div></form>");

    // These sections need a stored id, so a new person gets none of them.
    if (!neu)
        html += photoSection(context, p, version) + PinPages::Section(context, p) + AbsencePages::Section(context, p.id);
    // The information links are offered only for existing entries that are not guests.
    if (!neu && !p.Gast())
        html +=
            QStringLiteral(
                "<section class=\"auskunft-links\"><h2>Auskunft</h2><p>Alles, was über diese Person gespeichert ist, für sie selbst "
                "(Art. 15 DSGVO): <a class=\"knopf\" id=\"auskunft\" href=\"/stammdaten/auskunft?id=%1\" target=\"_blank\" "
                "rel=\"noopener\">Druckansicht (PDF)</a> <a class=\"knopf\" id=\"auskunft-zip\" href=\"/stammdaten/auskunft.zip?id=%1\" "
                "download>ZIP-Datei (CSV und Foto)</a></p></section>")
                .arg(p.id);
    if (!neu) {
        ChangeProtocol::Filter filter;
        filter.mitarbeiterId = p.id;
        // At most kProtocolRowsOnForm rows are shown; the link below leads to all of them.
        const QList<ProtocolRow> rows = ChangeProtocol::Read(context.connection, filter, kProtocolRowsOnForm);
        html += QStringLiteral("<h2>Änderungen</h2>");
        if (rows.isEmpty())
            html += QStringLiteral("<p>Noch keine Änderung über die Stammdaten.</p>");
        else
            html += ProtocolPage::Table(rows, false)
                    + QStringLiteral("<p><a href=\"/stammdaten/protokoll?id=%1\">Alle Änderungen dieses Eintrags</a></p>").arg(p.id);
    }
    // The script is asked for only when the photo section is on the page.
    return page(context, title, html, status, !neu);
}

}  // namespace

WebResponse Form(const StammdatenContext &context)
{
    const QString idText = context.fields.Value(QStringLiteral("id"));
    // No id means a blank new person, with the version of the empty values.
    if (idText.isEmpty()) {
        PersonValues neu;
        return form(context, neu, neu.Version(), {}, {}, 200);
    }
    bool ok = false;
    const int id = idText.toInt(&ok);
    // Text that is not a number, or a number that is not positive, goes straight to 404 without a
    // lookup. For example, "abc" fails toInt and "0" fails id > 0.
    const std::optional<PersonValues> person = ok && id > 0 ? PersonStore::Load(context.connection, id) : std::nullopt;
    if (!person)
        return PageLayout::Message(QStringLiteral("Mitarbeiter nicht gefunden"),
                                   QStringLiteral("Einen Eintrag „%1“ gibt es nicht.").arg(idText), 404, context.viewer);
    QStringList notices;
    // gespeichert is set by the redirect after a successful save.
    if (context.fields.Has(QStringLiteral("gespeichert")))
        notices << QStringLiteral("Gespeichert. Die Stationen zeigen die Änderung beim nächsten Neuladen der Liste.");
    return form(context, *person, person->Version(), {}, notices, 200);
}

WebResponse FormOf(const StammdatenContext &context, int id, const QStringList &problems, int status)
{
    // Shows the stored values and a fresh version along with the problems, not anything that was
    // posted.
    const std::optional<PersonValues> person = PersonStore::Load(context.connection, id);
    if (!person)
        return PageLayout::Message(QStringLiteral("Mitarbeiter nicht gefunden"),
                                   QStringLiteral("Einen Eintrag Nr. %1 gibt es nicht.").arg(id), 404, context.viewer);
    return form(context, *person, person->Version(), problems, {}, status);
}

WebResponse Save(const StammdatenContext &context)
{
    QStringList problems;
    // Form problems show the posted values again with the posted version and 422, and nothing is
    // stored.
    PersonValues wanted = PersonForm::Read(context.fields, problems);
    const QString version = context.fields.Value(QStringLiteral("version"));
    if (!problems.isEmpty())
        return form(context, wanted, version, problems, {}, 422);
    const SaveOutcome outcome = PersonStore::Save(context.connection, wanted, version, context.viewer.user, context.now);
    // A refusal from the store keeps the posted values too: 409 when the entry changed since it
    // was loaded, otherwise 422.
    if (!outcome.Saved())
        return form(context, wanted, version, outcome.problems, {}, outcome.changedMeanwhile ? 409 : 422);
    // Redirects after the post. It uses outcome.id rather than wanted.id, which is 0 for a new
    // person.
    return WebResponse::Redirect(QByteArray("/stammdaten/person?id=") + QByteArray::number(outcome.id) + "&gespeichert=1");
}

}  // namespace PersonPages

namespace PersonPages {

WebResponse SaveAbsence(const StammdatenContext &context)
{
    int person = 0;
    // Change reports the person through the out-parameter; when it stays 0 there is no person to
    // show, so the problems become a 404 message.
    const SaveOutcome outcome = AbsencePages::Change(context, person);
    if (person == 0)
        return PageLayout::Message(QStringLiteral("Mitarbeiter nicht gefunden"), outcome.problems.join(QLatin1Char(' ')), 404,
                                   context.viewer);
    if (!outcome.Saved())
        return FormOf(context, person, outcome.problems, outcome.changedMeanwhile ? 409 : 422);
    // The fragment brings the browser back to the absence section of the form.
    return WebResponse::Redirect(QByteArray("/stammdaten/person?id=") + QByteArray::number(person) + "&gespeichert=1#abwesenheiten");
}

}  // namespace PersonPages
