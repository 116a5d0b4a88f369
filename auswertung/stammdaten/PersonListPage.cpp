/*
 * Builds the HTML of the people list. render reads the filter from the request's fields and
 * fetches that page of people and the departments. It then puts together the notices, the filter
 * form, one bulk-change form around the table, and the page links. The bulk form repeats the
 * list's filter, order and page as hidden fields, so the bulk step works on the same hits and a
 * refused post can come back to this very page. Render and Refused differ only in the problems,
 * the ticked ids and the status they hand to render.
 */
#include "auswertung/stammdaten/PersonListPage.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/Absence.h"
#include "auswertung/stammdaten/BulkChange.h"
#include "auswertung/stammdaten/PersonList.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "platform/Languages.h"

namespace PersonListPage {
namespace {

// The attribute text for an <option>, with its leading space, or nothing, so it can be put
// straight after the value.
QString selected(bool yes)
{
    return yes ? QStringLiteral(" selected") : QString();
}

QString option(const QString &value, const QString &label, bool isSelected)
{
    // Both the value and the label are escaped here, so callers may pass names of departments or
    // people as they are.
    return QStringLiteral("<option value=\"%1\"%2>%3</option>").arg(HtmlEscape(value), selected(isSelected), HtmlEscape(label));
}

QString choiceSelect(const QString &name, const QString &label, PersonListFilter::Choice value, const QString &yes, const QString &no)
{
    // The option values alle, ja and nein are what the filter's Choice is read back from; yes and
    // no are only the labels shown. The label and the name go in unescaped, so callers pass fixed
    // text.
    return QStringLiteral("<label>%1 <select name=\"%2\">%3%4%5</select></label>")
        .arg(label, name, option(QStringLiteral("alle"), QStringLiteral("alle"), value == PersonListFilter::Choice::Alle),
             option(QStringLiteral("ja"), yes, value == PersonListFilter::Choice::Ja),
             option(QStringLiteral("nein"), no, value == PersonListFilter::Choice::Nein));
}

QString languageName(const QString &code)
{
    // An empty code shows a dash. A code that Languages::Find does not know is shown as it stands
    // rather than hidden.
    if (code.isEmpty())
        return QStringLiteral("–");
    const std::optional<Languages::Language> language = Languages::Find(code);
    return language ? language->GermanName : code;
}

QString stateText(const PersonValues &p)
{
    // inaktiv is tested first, so an inactive guest entry shows as inaktiv, not as Gast.
    return p.inaktiv ? QStringLiteral("inaktiv") : p.Gast() ? QStringLiteral("Gast") : QStringLiteral("aktiv");
}

QString filterForm(const PersonListFilter &f, const QList<Department> &departments)
{
    // A GET form: submitting it rebuilds the list from these fields alone. It sends no seite, nach
    // or vor, so a new filter starts from whatever FromFields takes as the default page.
    QString html = QStringLiteral("<form class=\"filter\" id=\"listenfilter\" method=\"get\" action=\"/stammdaten\">");
    html += QStringLiteral("<label>Name, Loginname oder Personalnummer <input type=\"search\" name=\"suche\" value=\"%1\"></label>")
                .arg(HtmlEscape(f.suche));
    // "alle" maps to abteilungId 0 (every department) and value 1 to people without one, matching
    // the filter's meaning of those numbers. Switched-off departments stay selectable so their
    // people can still be found, but they are marked.
    QString options = option(QStringLiteral("alle"), QStringLiteral("alle"), f.abteilungId == 0)
                      + option(QStringLiteral("1"), QStringLiteral("(ohne Abteilung)"), f.abteilungId == 1);
    for (const Department &d : departments)
        options += option(QString::number(d.id), d.inaktiv ? d.name + QStringLiteral(" (abgeschaltet)") : d.name, f.abteilungId == d.id);
    html += QStringLiteral("<label>Abteilung <select name=\"abteilung\">%1</select></label>").arg(options);
    html += QStringLiteral("<label>Stand <select name=\"stand\">%1%2%3</select></label>")
                .arg(option(QStringLiteral("aktiv"), QStringLiteral("aktive"), f.stand == PersonListFilter::Stand::Aktiv),
                     option(QStringLiteral("inaktiv"), QStringLiteral("inaktive"), f.stand == PersonListFilter::Stand::Inaktiv),
                     option(QStringLiteral("alle"), QStringLiteral("alle"), f.stand == PersonListFilter::Stand::Alle));
    html += choiceSelect(QStringLiteral("foto"), QStringLiteral("Foto"), f.foto, QStringLiteral("mit Foto"), QStringLiteral("ohne Foto"));
    html += choiceSelect(QStringLiteral("abwesend"), QStringLiteral("Heute"), f.abwesend, QStringLiteral("abwesend"),
                         QStringLiteral("anwesend"));
    // The column headings sort too; on a phone they are hidden, so the order is chosen here.
    QString sorts;
    // Only the fixed SortColumns are offered, and the one equal to the filter's sortierung is
    // selected.
    for (const PersonList::SortColumn &c : PersonList::SortColumns())
        sorts += option(c.field, c.label, c.field == f.sortierung);
    html += QStringLiteral(
                "<label>Sortiert nach <select name=\"sortierung\">%1</select></label><label class=\"haken\"><input type=\"checkbox\" "
                "name=\"absteigend\" value=\"1\"%2> absteigend</label>")
                .arg(sorts, f.absteigend ? QStringLiteral(" checked") : QString());
    return html + QStringLiteral("<button type=\"submit\">Anzeigen</button></form>");
}

QString sortHeading(const PersonListFilter &f, const PersonList::SortColumn &c)
{
    // Works on a copy, so the link changes only the order and keeps the filter. ToFields leaves
    // out the page, so a click on a heading starts again at the first page.
    PersonListFilter sorted = f;
    const bool current = f.sortierung == c.field;
    sorted.sortierung = c.field;
    // Clicking the current column flips the direction, and any other column starts ascending. For
    // example, while sorted by a column ascending, its link carries absteigend=true and every
    // other heading's link carries false.
    sorted.absteigend = current && !f.absteigend;
    // The mark shows the direction in force now, not the one the link would switch to; aria-sort
    // says the same for screen readers.
    const QString mark = !current ? QString() : f.absteigend ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
    return QStringLiteral("<th%1><a href=\"/stammdaten?%2\" data-sortierung=\"%3\">%4%5</a></th>")
        .arg(
            current ? (f.absteigend ? QStringLiteral(" aria-sort=\"descending\"") : QStringLiteral(" aria-sort=\"ascending\"")) : QString(),
            HtmlEscape(QString::fromLatin1(sorted.ToFields().Encode())), c.field, HtmlEscape(c.label), mark);
}

QString pageLinks(const PersonListFilter &f, const PersonList::Page &page)
{
    // Every page link repeats the filter and order; only the page number and the row to continue
    // from are added.
    const QString query = HtmlEscape(QString::fromLatin1(f.ToFields().Encode()));
    // When ToFields encodes nothing, the href starts directly with seite= instead of an empty
    // field.
    const QString joiner = query.isEmpty() ? QString() : QStringLiteral("&amp;");
    // extra comes already escaped (&amp;), because it is appended to the href text after the page
    // number.
    const auto link = [&](const QString &extra, int target, const QString &rel, const QString &label) {
        return QStringLiteral("<a href=\"/stammdaten?%1%2seite=%3%4\" rel=\"%5\">%6</a>")
            .arg(query, joiner, QString::number(target), extra, rel, label);
    };
    QString html = QStringLiteral("<nav class=\"seiten\" aria-label=\"Seiten\">");
    // For example, on page 3 of 5 the links are Erste (seite=1), Zurück (seite=2, vor=first row's
    // id), Weiter (seite=4, nach=last row's id) and Letzte (seite=5). Page 1 gets only the forward
    // links, and the last page only the backward ones.
    if (page.seite > 1) {
        html += link(QString(), 1, QStringLiteral("first"), QStringLiteral("« Erste"));
        // Without a row there is no id to continue from, so Zurück and Weiter are left out while
        // Erste and Letzte remain.
        if (!page.rows.isEmpty())
            html += link(QStringLiteral("&amp;vor=%1").arg(page.rows.first().values.id), page.seite - 1, QStringLiteral("prev"),
                         QStringLiteral("‹ Zurück"));
    }
    html += QStringLiteral("<span>Seite %1 von %2</span>").arg(page.seite).arg(page.pages);
    if (page.seite < page.pages) {
        if (!page.rows.isEmpty())
            html += link(QStringLiteral("&amp;nach=%1").arg(page.rows.last().values.id), page.seite + 1, QStringLiteral("next"),
                         QStringLiteral("Weiter ›"));
        html += link(QString(), page.pages, QStringLiteral("last"), QStringLiteral("Letzte »"));
    }
    return html + QStringLiteral("</nav>");
}

QString hidden(const QString &name, const QString &value)
{
    // Only the value is escaped; every name passed here is fixed text.
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(name, HtmlEscape(value));
}

// What to do with the chosen people; the fields keep what was posted when the list comes back.
QString bulkPanel(const StammdatenContext &context, const PersonList::Page &page, const QList<Department> &departments)
{
    // On a refused post these are the posted fields, so the panel comes back as it was filled in.
    // On a plain GET the names are absent and the defaults apply.
    const FormFields &posted = context.fields;
    const QString action = posted.Value(QStringLiteral("aktion"));
    // Anything other than exactly "treffer" ticks "die markierten", which also makes it the choice
    // on first load.
    const bool allHits = posted.Value(QStringLiteral("auswahl")) == QLatin1String("treffer");
    QString html =
        QStringLiteral("<fieldset class=\"sammel\" id=\"sammel\"><legend>Mehrere auf einmal ändern</legend><p class=\"auswahl\">");
    // The count of ticked rows is left as … here and appears only once the page's script fills
    // anzahl-markiert; the number of hits is known and shown at once.
    html += QStringLiteral(
                "<label class=\"haken\"><input type=\"checkbox\" id=\"alle-auf-seite\" name=\"ganze_seite\" value=\"1\"%1> alle auf "
                "dieser Seite</label> <label class=\"haken\"><input type=\"radio\" name=\"auswahl\" value=\"markierte\"%2> die "
                "markierten (<span id=\"anzahl-markiert\">…</span>)</label> <label class=\"haken\"><input type=\"radio\" name=\"auswahl\" "
                "value=\"treffer\" id=\"alle-treffer\"%3> alle <span data-anzahl=\"treffer\">%4</span> Treffer</label></p>")
                .arg(posted.Has(QStringLiteral("ganze_seite")) ? QStringLiteral(" checked") : QString(),
                     allHits ? QString() : QStringLiteral(" checked"), allHits ? QStringLiteral(" checked") : QString(),
                     HtmlParts::Number(page.total));
    // An empty action selects the "bitte wählen …" entry.
    html +=
        QStringLiteral(
            "<div class=\"sammel-felder\"><label>Aktion <select name=\"aktion\" id=\"sammel-aktion\">%1%2%3%4%5</select></label>")
            .arg(option(QString(), QStringLiteral("bitte wählen …"), action.isEmpty()),
                 option(QStringLiteral("abteilung"), QStringLiteral("in eine Abteilung verschieben"), action == QLatin1String("abteilung")),
                 option(QStringLiteral("abschalten"), QStringLiteral("abschalten (inaktiv)"), action == QLatin1String("abschalten")),
                 option(QStringLiteral("einschalten"), QStringLiteral("einschalten (aktiv)"), action == QLatin1String("einschalten")),
                 option(QStringLiteral("abwesenheit"), QStringLiteral("Abwesenheit eintragen"), action == QLatin1String("abwesenheit")));
    const QString target = posted.Value(QStringLiteral("ziel"));
    // Value 1 is "(keine)", the same no-department number as in the filter. Unlike the filter's
    // select, only active departments can be chosen as a target.
    QString targets = option(QStringLiteral("1"), QStringLiteral("(keine)"), target == QLatin1String("1"));
    for (const Department &d : departments)
        if (!d.inaktiv)
            targets += option(QString::number(d.id), d.name, target == QString::number(d.id));
    html += QStringLiteral("<label data-fuer=\"abteilung\">Neue Abteilung <select name=\"ziel\">%1</select></label>").arg(targets);
    QString kinds;
    // The posted art is selected again. When nothing was posted, no option carries selected.
    for (const QString &kind : Absences::Kinds())
        kinds += option(kind, kind, kind == posted.Value(QStringLiteral("art")));
    const QDate today = context.now.date();
    // When a posted date is missing or ParseDate gives an invalid date, the field shows today
    // instead.
    const QDate von = Absences::ParseDate(posted.Value(QStringLiteral("von")));
    const QDate bis = Absences::ParseDate(posted.Value(QStringLiteral("bis")));
    html += QStringLiteral("<label data-fuer=\"abwesenheit\">Art <select name=\"art\">%1</select></label>").arg(kinds);
    html += QStringLiteral("<span data-fuer=\"abwesenheit\">%1</span><span data-fuer=\"abwesenheit\">%2</span>")
                .arg(HtmlParts::DateInput(QStringLiteral("von"), QStringLiteral("von"), von.isValid() ? von : today),
                     HtmlParts::DateInput(QStringLiteral("bis"), QStringLiteral("bis"), bis.isValid() ? bis : today));
    html += QStringLiteral(
        "<button type=\"submit\" id=\"sammel-vorschau\">Vorschau</button></div><p class=\"hinweis-klein\">Die Vorschau zeigt für "
        "jeden, was sich ändert; geändert wird erst nach der Bestätigung.</p></fieldset>");
    return html;
}

QString table(const PersonListFilter &f, const PersonList::Page &page, const QSet<int> &ticked)
{
    // The first column holds the tick boxes and has no heading. The other headings come from
    // SortColumns, so they must stay in the same order as the row cells below.
    QString html = QStringLiteral("<div class=\"tabelle\"><table id=\"stammdatenliste\"><thead><tr><th class=\"wahl\"></th>");
    for (const PersonList::SortColumn &c : PersonList::SortColumns())
        html += sortHeading(f, c);
    html += QStringLiteral("</tr></thead><tbody>");
    for (const PersonListEntry &entry : page.rows) {
        const PersonValues &p = entry.values;
        // Each row also carries a hidden seite_id, so the post names every person shown on this
        // page as well as the ticked ones in id. %2 (the id) and %3 (the name) each appear more
        // than once, and arg fills every occurrence.
        html += QStringLiteral(
                    "<tr%1 data-id=\"%2\"><td class=\"wahl\"><input type=\"checkbox\" name=\"id\" value=\"%2\" aria-label=\"%3 "
                    "auswählen\"%4><input type=\"hidden\" name=\"seite_id\" value=\"%2\"></td>"
                    "<td class=\"name\"><a href=\"/stammdaten/person?id=%2\">%3</a></td>"
                    "<td data-titel=\"Loginname\">%5</td><td data-titel=\"Personalnummer\">%6</td><td data-titel=\"Abteilung\">%7</td>"
                    "<td data-titel=\"Sprache\">%8</td><td data-titel=\"ESD-Prüfung\">%9</td><td data-titel=\"Foto\">%10</td>"
                    "<td data-titel=\"Stand\">%11</td></tr>")
                    .arg(p.inaktiv ? QStringLiteral(" class=\"inaktiv\"") : QString(), QString::number(p.id), HtmlEscape(p.FullName()),
                         ticked.contains(p.id) ? QStringLiteral(" checked") : QString(), HtmlEscape(p.loginname),
                         HtmlEscape(p.personalnummer), HtmlEscape(p.abteilung), HtmlEscape(languageName(p.sprache)),
                         p.esdTest ? QStringLiteral("ja") : QStringLiteral("nein"),
                         entry.hasPhoto ? QStringLiteral("ja") : QStringLiteral("–"), stateText(p));
    }
    return html + QStringLiteral("</tbody></table></div>");
}

// status goes to every response built here, including the one for an empty list.
WebResponse render(const StammdatenContext &context, const QStringList &problems, const QSet<int> &ticked, int status)
{
    // Rebuilt from context.fields, so after a refused post the list shows the filter that came
    // with the post.
    const PersonListFilter filter = PersonListFilter::FromFields(context.fields);
    const PersonList::Page page = PersonList::Read(context.connection, filter, context.now.date());
    const QList<Department> departments = PersonStore::Departments(context.connection);

    QString html = QStringLiteral(
        "<h1>Stammdaten: Mitarbeiter</h1><p class=\"nur-bildschirm links\"><a class=\"knopf\" href=\"/stammdaten/person\">Neuer "
        "Mitarbeiter</a> <a href=\"/stammdaten/abteilungen\">Abteilungen</a> <a href=\"/stammdaten/import\">HR-Import</a> "
        "<a href=\"/stammdaten/protokoll\">Änderungsprotokoll</a> <a href=\"/stammdaten/abwesenheiten\">Abwesenheiten importieren</a> "
        "<a href=\"/stammdaten/schluessel\">API-Schlüssel</a></p>");
    // geaendert is the number a bulk change hands back. Exactly 1 gets the singular, and any other
    // value, including text that toInt turns into 0, gets the plural.
    if (const QString changed = context.fields.Value(QStringLiteral("geaendert")); !changed.isEmpty())
        html += PageLayout::Notices(
            {changed.toInt() == 1 ? QStringLiteral("1 Eintrag geändert.") : QStringLiteral("%1 Einträge geändert.").arg(changed.toInt())});
    if (!problems.isEmpty())
        html += PageLayout::Notices(problems, QStringLiteral("fehler"));
    // Input that FromFields replaced is shown as a plain notice, not as an error, because the list
    // is still shown.
    html += PageLayout::Notices(filter.problems);
    html += filterForm(filter, departments);
    html += QStringLiteral("<p class=\"summen\" id=\"treffer\"><span data-anzahl=\"treffer\">%1</span> Treffer · Seite %2 von %3</p>")
                .arg(HtmlParts::Number(page.total), QString::number(page.seite), QString::number(page.pages));
    // With no rows there is no bulk form, table or page links to show, only the message.
    if (page.rows.isEmpty())
        return StammdatenPage(context, QStringLiteral("Stammdaten"), html + PageLayout::Notices({QStringLiteral("Niemand gefunden.")}),
                              status);

    // The list's filter goes along: "alle Treffer" are the hits of this very filter, and a
    // refused form comes back to this page.
    FormFields carried = filter.ToFields();
    // ToFields leaves out the page, so seite, nach and vor are added for a refused form to come
    // back to exactly this page. nach and vor only count when positive.
    carried.Set(QStringLiteral("seite"), QString::number(page.seite));
    if (filter.nach > 0)
        carried.Set(QStringLiteral("nach"), QString::number(filter.nach));
    if (filter.vor > 0)
        carried.Set(QStringLiteral("vor"), QString::number(filter.vor));
    html += QStringLiteral("<form id=\"sammelformular\" method=\"post\" action=\"/stammdaten/sammelaenderung\">%1%2")
                .arg(PageLayout::FormTokenField(context.viewer), hidden(QStringLiteral("schritt"), QStringLiteral("vorschau")));
    // Only these names are repeated, and only when they are not empty.
    for (const QString &name : {QStringLiteral("suche"), QStringLiteral("abteilung"), QStringLiteral("stand"), QStringLiteral("foto"),
                                QStringLiteral("abwesend"), QStringLiteral("sortierung"), QStringLiteral("absteigend"),
                                QStringLiteral("seite"), QStringLiteral("nach"), QStringLiteral("vor")})
        if (const QString value = carried.Value(name); !value.isEmpty())
            html += hidden(name, value);
    // The panel and the table are inside the same form, so the ticked ids, the hidden page ids and
    // the chosen action are posted together.
    html += bulkPanel(context, page, departments);
    html += table(filter, page, ticked);
    html += QStringLiteral("</form>");
    // The page links are outside the bulk form and appear only when there is more than one page.
    if (page.pages > 1)
        html += pageLinks(filter, page);

    PageParts parts;
    parts.title = QStringLiteral("Stammdaten");
    parts.active = QStringLiteral("stammdaten");
    parts.viewer = context.viewer;
    parts.html = html;
    parts.styles = {QStringLiteral("stammdatenliste.css")};
    parts.scripts = {QStringLiteral("stammdatenliste.js")};
    return PageLayout::Page(parts, status);
}

}  // namespace

WebResponse Render(const StammdatenContext &context)
{
    // A plain list: no problems, nothing ticked, status 200.
    return render(context, {}, {}, 200);
}

WebResponse Refused(const StammdatenContext &context, const QStringList &problems, const QSet<int> &ticked)
{
    // Status 422, with the reasons and the ticked ids kept; the panel takes its other values from
    // the posted fields.
    return render(context, problems, ticked, 422);
}

}  // namespace PersonListPage
