/*
 * Renders the department pages as HTML strings and routes a posted form through validation and the
 * store. List and Form read from DepartmentStore. Save first lets DepartmentForm::Read check the
 * fields, then DepartmentStore::Save check them against the database; on either refusal it shows
 * the same form again with the posted values, the posted version and the reasons. The version
 * travels as a hidden field from Form to Save, so each save is compared with the state the user
 * saw.
 */
#include "auswertung/stammdaten/DepartmentPages.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/DepartmentStore.h"
#include "auswertung/stammdaten/StammdatenContext.h"

namespace DepartmentPages {
namespace {

QString field(const QString &name, const QString &label, const QString &value, int maxLength, const QString &type, bool required)
{
    // The arguments fill %1 to %6 in order: label, name, escaped value, maxlength, the optional
    // required attribute, and the input type. Only the value is escaped here.
    return QStringLiteral("<label>%1 <input type=\"%6\" name=\"%2\" value=\"%3\" maxlength=\"%4\"%5></label>")
        .arg(label, name, HtmlEscape(value), QString::number(maxLength), required ? QStringLiteral(" required") : QString(), type);
}

WebResponse form(const StammdatenContext &context, const DepartmentValues &d, const QString &version, const QStringList &problems,
                 int status)
{
    // A department with id 0 has not been saved. It gets an empty hidden id, no count of people
    // and no protocol link.
    const bool neu = d.id == 0;
    const QString title = neu ? QStringLiteral("Neue Abteilung") : QStringLiteral("Abteilung %1").arg(d.name);
    QString html = QStringLiteral("<p class=\"nur-bildschirm\"><a href=\"/stammdaten/abteilungen\">← Zu den Abteilungen</a></p><h1>%1</h1>")
                       .arg(HtmlEscape(title));
    if (!problems.isEmpty())
        html += PageLayout::Notices(problems, QStringLiteral("fehler"));
    html += QStringLiteral("<form class=\"stammdatenformular\" id=\"abteilung\" method=\"post\" action=\"/stammdaten/abteilung\">");
    html += PageLayout::FormTokenField(context.viewer);
    // The version goes back with the post. DepartmentStore::Save compares it with the current row
    // and answers 409 when they differ.
    html += QStringLiteral("<input type=\"hidden\" name=\"id\" value=\"%1\"><input type=\"hidden\" name=\"version\" value=\"%2\">")
                .arg(neu ? QString() : QString::number(d.id), HtmlEscape(version));
    html += field(QStringLiteral("abteilung"), QStringLiteral("Name"), d.name, DepartmentForm::MaxName, QStringLiteral("text"), true);
    html += field(QStringLiteral("verantwortlich"), QStringLiteral("Verantwortlich"), d.verantwortlich, DepartmentForm::MaxResponsible,
                  QStringLiteral("text"), false);
    // The input type "email" lets the browser check the address too. DepartmentForm::Read checks
    // it again, since the browser check can be skipped.
    html += field(QStringLiteral("email"), QStringLiteral("E-Mail (Warnungen und Morgenübersicht)"), d.email, DepartmentForm::MaxEmail,
                  QStringLiteral("email"), false);
    html += QStringLiteral(
                "<label class=\"haken\"><input type=\"checkbox\" name=\"inaktiv\" value=\"1\"%1> Abgeschaltet (erscheint an "
                "keiner Station mehr; wird nicht gelöscht)</label>")
                .arg(d.inaktiv ? QStringLiteral(" checked") : QString());
    if (!neu)
        html += QStringLiteral("<p>Aktive Mitarbeiter in dieser Abteilung: %1</p>").arg(d.activePeople);
    html += QStringLiteral("<div class=\"knoepfe\"><button type=\"submit\">Speichern</button></div></form>");
    if (!neu)
        html += QStringLiteral("<p><a href=\"/stammdaten/protokoll?abteilung=%1\">Änderungen dieser Abteilung</a></p>").arg(d.id);
    // status is 200 when showing the form, 422 for invalid input and 409 for a conflicting change,
    // so the same page serves all three answers.
    return StammdatenPage(context, title, html, status);
}

}  // namespace

WebResponse List(const StammdatenContext &context)
{
    const QList<DepartmentValues> departments = DepartmentStore::List(context.connection);
    QString html = QStringLiteral(
        "<h1>Stammdaten: Abteilungen</h1><p class=\"nur-bildschirm\"><a class=\"knopf\" href=\"/stammdaten/abteilung\">Neue "
        "Abteilung</a> <a href=\"/stammdaten\">Mitarbeiter</a></p>");
    // Set by the redirect at the end of Save, so the notice appears only right after a successful
    // save.
    if (context.fields.Has(QStringLiteral("gespeichert")))
        html += PageLayout::Notices({QStringLiteral("Gespeichert. Die Stationen zeigen die Änderung beim nächsten Neuladen.")});
    if (departments.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Noch keine Abteilung.")});
    } else {
        html += QStringLiteral(
            "<div class=\"tabelle\"><table id=\"abteilungsliste\"><thead><tr><th>Abteilung</th><th>Verantwortlich</th><th>E-Mail</th>"
            "<th>Aktive Mitarbeiter</th><th>Stand</th></tr></thead><tbody>");
        // Switched-off departments stay in the list, marked with the inaktiv class and
        // "abgeschaltet". Every database value is escaped before it goes into the row.
        for (const DepartmentValues &d : departments)
            html += QStringLiteral(
                        "<tr%1><td><a href=\"/stammdaten/abteilung?id=%2\">%3</a></td><td>%4</td><td>%5</td><td>%6</td>"
                        "<td>%7</td></tr>")
                        .arg(d.inaktiv ? QStringLiteral(" class=\"inaktiv\"") : QString(), QString::number(d.id), HtmlEscape(d.name),
                             HtmlEscape(d.verantwortlich), HtmlEscape(d.email), QString::number(d.activePeople),
                             d.inaktiv ? QStringLiteral("abgeschaltet") : QStringLiteral("aktiv"));
        html += QStringLiteral("</tbody></table></div>");
    }
    return StammdatenPage(context, QStringLiteral("Abteilungen"), html);
}

WebResponse Form(const StammdatenContext &context)
{
    const QString idText = context.fields.Value(QStringLiteral("id"));
    // A missing id means a new department. Its version is the digest of the default values, so
    // Save has something to compare against.
    if (idText.isEmpty()) {
        const DepartmentValues neu;
        return form(context, neu, neu.Version(), {}, 200);
    }
    // toInt gives 0 for text that is not a number. Together with id > 1, this sends such text, and
    // row 1 (the empty department), to the 404 page.
    const int id = idText.toInt();
    const std::optional<DepartmentValues> department = id > 1 ? DepartmentStore::Load(context.connection, id) : std::nullopt;
    if (!department)
        return PageLayout::Message(QStringLiteral("Abteilung nicht gefunden"),
                                   QStringLiteral("Eine Abteilung „%1“ gibt es hier nicht.").arg(idText), 404, context.viewer);
    return form(context, *department, department->Version(), {}, 200);
}

WebResponse Save(const StammdatenContext &context)
{
    QStringList problems;
    // Read collects every problem with the fields at once, so one answer can list them all.
    const DepartmentValues wanted = DepartmentForm::Read(context.fields, problems);
    // The version the form was loaded with, passed on unchanged on every refusal. A later resubmit
    // is therefore still checked against the state the user first saw, not against the state at
    // the refusal.
    const QString version = context.fields.Value(QStringLiteral("version"));
    if (!problems.isEmpty())
        return form(context, wanted, version, problems, 422);
    const SaveOutcome outcome = DepartmentStore::Save(context.connection, wanted, version, context.viewer.user, context.now);
    // The store refuses either a change made meanwhile (409) or a rule such as a duplicate name
    // (422). Either way the posted values are shown again and nothing is saved.
    if (!outcome.Saved())
        return form(context, wanted, version, outcome.problems, outcome.changedMeanwhile ? 409 : 422);
    // A redirect after the post, so reloading the list does not repeat the save.
    return WebResponse::Redirect("/stammdaten/abteilungen?gespeichert=1");
}

}  // namespace DepartmentPages
