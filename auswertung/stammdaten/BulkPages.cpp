/*
 * Answers the bulk-change form of the master-data list. It reads the list filter and the chosen
 * people and parses the action; on any problem it sends the user back to the list page with the
 * reasons. Otherwise it calls BulkChange::Run, with an empty digest for a preview and with the
 * posted pruefsumme for a confirmation. A written run redirects to the list with the count of
 * changed people, while a confirmation that was not written shows the fresh preview with status
 * 409. The preview's form repeats the filter, the action, the selection and the digest as hidden
 * fields, so the confirmation rebuilds the same request.
 */
#include "auswertung/stammdaten/BulkPages.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/BulkChange.h"
#include "auswertung/stammdaten/PersonList.h"
#include "auswertung/stammdaten/PersonListPage.h"
#include "auswertung/stammdaten/StammdatenContext.h"

#include <QSet>

namespace BulkPages {
namespace {

// Only the value is escaped; every name this file passes in is a fixed literal.
QString hidden(const QString &name, const QString &value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(name, HtmlEscape(value));
}

// Keeps the texts that parse as a positive integer, in order and with repeats: {"12", "x", "0",
// "12"} gives {12, 12}. BulkChange::Run takes a repeated id once.
QList<int> numbers(const QStringList &texts)
{
    QList<int> ids;
    for (const QString &text : texts) {
        bool ok = false;
        const int id = text.toInt(&ok);
        if (ok && id > 0)
            ids << id;
    }
    return ids;
}

// The people to change and the reasons they cannot be changed; allHits marks a choice made by the
// filter rather than by ticks.
struct Choice {
    QList<int> ids;
    bool allHits = false;
    QStringList problems;
};

// Who the change is for, as the list's form chose them.
Choice chosen(const StammdatenContext &context, const PersonListFilter &filter)
{
    Choice choice;
    const FormFields &f = context.fields;
    if (f.Value(QStringLiteral("auswahl")) == QLatin1String("treffer")) {
        choice.allHits = true;
        // Asks for one more than the limit, so a filter with too many hits is noticed without
        // reading all of them: 5000 hits give 1001 ids, and 1001 > 1000 refuses.
        for (const PersonValues &p : PersonList::All(context.connection, filter, context.now.date(), BulkChange::MaxPeople + 1))
            choice.ids << p.id;
        if (choice.ids.size() > BulkChange::MaxPeople)
            choice.problems << QStringLiteral(
                                   "Der Filter trifft mehr als %1 Einträge; so viele lassen sich nicht auf einmal ändern. Bitte den "
                                   "Filter eingrenzen (z. B. nach Abteilung).")
                                   .arg(HtmlParts::Number(BulkChange::MaxPeople));
    } else {
        choice.ids = numbers(f.Values(QStringLiteral("id")));
        // The whole page adds its ids after the ticked ones, so a person who is both ticked and on
        // the page appears twice here.
        if (f.Has(QStringLiteral("ganze_seite")))
            choice.ids += numbers(f.Values(QStringLiteral("seite_id")));
        if (choice.ids.size() > BulkChange::MaxPeople)
            choice.problems << QStringLiteral("Höchstens %1 Einträge auf einmal.").arg(HtmlParts::Number(BulkChange::MaxPeople));
    }
    // The empty choice gets its own message only when no other reason was given, with one wording
    // for the filter case and one for the tick case.
    if (choice.ids.isEmpty() && choice.problems.isEmpty())
        choice.problems << (choice.allHits ? QStringLiteral("Der Filter trifft niemanden; es gibt nichts zu ändern.")
                                           : QStringLiteral("Bitte zuerst Einträge markieren (oder „alle auf dieser Seite“ oder "
                                                            "„alle Treffer“ wählen)."));
    return choice;
}

// A refused person shows every reason, joined by blanks, after "abgelehnt:".
QString stateText(const BulkPersonOutcome &p)
{
    switch (p.state) {
        case BulkPersonOutcome::State::Changed:
            return QStringLiteral("wird geändert");
        case BulkPersonOutcome::State::Unchanged:
            return QStringLiteral("ist schon so");
        case BulkPersonOutcome::State::Refused:
            break;
    }
    return QStringLiteral("abgelehnt: ") + p.problems.join(QLatin1Char(' '));
}

// The row's CSS class, which tells the three outcomes apart in the table.
QString stateClass(BulkPersonOutcome::State state)
{
    switch (state) {
        case BulkPersonOutcome::State::Changed:
            return QStringLiteral("aendern");
        case BulkPersonOutcome::State::Unchanged:
            return QStringLiteral("gleich");
        case BulkPersonOutcome::State::Refused:
            break;
    }
    return QStringLiteral("abgelehnt");
}

// German singular for exactly one, else the formatted count: 1 gives "1 Eintrag", 3 gives "3
// Einträge".
QString entries(int count)
{
    return count == 1 ? QStringLiteral("1 Eintrag") : QStringLiteral("%1 Einträge").arg(HtmlParts::Number(count));
}

// Builds the preview page; status is 200 for a plain preview and 409 when a confirmation found a
// different outcome.
WebResponse preview(const StammdatenContext &context, const PersonListFilter &filter, const Choice &choice, const BulkAction &action,
                    const BulkPlan &plan, const QStringList &notices, int status)
{
    // The back link carries the filter's fields, so the list reopens with the same filter.
    const QString back = QStringLiteral("/stammdaten?") + QString::fromLatin1(filter.ToFields().Encode());
    QString html = QStringLiteral("<p class=\"nur-bildschirm\"><a href=\"%1\">← Zur Liste</a></p><h1>Mehrere ändern: Vorschau</h1>")
                       .arg(HtmlEscape(back));
    if (!notices.isEmpty())
        html += PageLayout::Notices(notices, QStringLiteral("fehler"));
    html +=
        QStringLiteral("<p class=\"aktion\" id=\"sammel-aktion\"><strong>%1</strong> · %2</p>")
            .arg(HtmlEscape(plan.description), choice.allHits ? QStringLiteral("alle Treffer des Filters") : QStringLiteral("die Auswahl"));
    html += QStringLiteral(
                "<p class=\"summen\" id=\"vorschau\"><span data-anzahl=\"aendern\">%1</span> werden geändert · <span "
                "data-anzahl=\"gleich\">%2</span> sind schon so · <span data-anzahl=\"abgelehnt\">%3</span> abgelehnt</p>")
                .arg(plan.changed)
                .arg(plan.unchanged)
                .arg(plan.refused);
    // A confirm button is offered only when at least one person would change; with none there is
    // nothing to write.
    if (plan.changed > 0) {
        html += QStringLiteral("<form method=\"post\" action=\"/stammdaten/sammelaenderung\" id=\"bestaetigen\">%1")
                    .arg(PageLayout::FormTokenField(context.viewer));
        // The filter's fields and the action's fields go into one set, and only the listed names
        // that have a non-empty value become hidden fields.
        FormFields carried = filter.ToFields();
        action.AddTo(carried);
        for (const QString &name :
             {QStringLiteral("suche"), QStringLiteral("abteilung"), QStringLiteral("stand"), QStringLiteral("foto"),
              QStringLiteral("abwesend"), QStringLiteral("sortierung"), QStringLiteral("absteigend"), QStringLiteral("aktion"),
              QStringLiteral("ziel"), QStringLiteral("art"), QStringLiteral("von"), QStringLiteral("bis")})
            if (const QString value = carried.Value(name); !value.isEmpty())
                html += hidden(name, value);
        // For all hits the confirmation runs the filter again instead of sending ids, so the
        // people may differ from the preview, and the digest check in BulkChange::Run decides.
        // Otherwise the ids are the plan's people, each once.
        if (choice.allHits)
            html += hidden(QStringLiteral("auswahl"), QStringLiteral("treffer"));
        else
            for (const BulkPersonOutcome &p : plan.people)
                html += hidden(QStringLiteral("id"), QString::number(p.id));
        // schritt=ausfuehren makes the next post a confirmation, and the digest is what Run
        // compares the fresh outcome with.
        html += hidden(QStringLiteral("schritt"), QStringLiteral("ausfuehren")) + hidden(QStringLiteral("pruefsumme"), plan.digest);
        html +=
            QStringLiteral("<div class=\"knoepfe\"><button type=\"submit\">%1 ändern</button> <a href=\"%2\">Abbrechen</a></div></form>")
                .arg(entries(plan.changed), HtmlEscape(back));
    } else {
        html += PageLayout::Notices({QStringLiteral("Nichts zu ändern.")})
                + QStringLiteral("<p><a class=\"knopf\" href=\"%1\">Zurück zur Liste</a></p>").arg(HtmlEscape(back));
    }
    // The table lists the refused people first, then the changed, then the unchanged, by walking
    // the people once per state.
    html += QStringLiteral(
        "<div class=\"tabelle\"><table id=\"sammelvorschau\"><thead><tr><th>Name</th><th>vorher</th><th>nachher</th><th>Ergebnis</th>"
        "</tr></thead><tbody>");
    // The refused first: they are what the user has to look at.
    for (const BulkPersonOutcome::State state :
         {BulkPersonOutcome::State::Refused, BulkPersonOutcome::State::Changed, BulkPersonOutcome::State::Unchanged})
        for (const BulkPersonOutcome &p : plan.people)
            if (p.state == state)
                html += QStringLiteral(
                            "<tr class=\"%1\" data-id=\"%2\"><td class=\"name\"><a href=\"/stammdaten/person?id=%2\">%3</a></td>"
                            "<td data-titel=\"vorher\">%4</td><td data-titel=\"nachher\">%5</td><td data-titel=\"Ergebnis\">%6</td></tr>")
                            .arg(stateClass(p.state), QString::number(p.id), HtmlEscape(p.name), HtmlEscape(p.vorher),
                                 HtmlEscape(p.nachher), HtmlEscape(stateText(p)));
    html += QStringLiteral("</tbody></table></div>");

    // The page marks the master-data menu entry as active and uses the list's stylesheet.
    PageParts parts;
    parts.title = QStringLiteral("Mehrere ändern: Vorschau");
    parts.active = QStringLiteral("stammdaten");
    parts.viewer = context.viewer;
    parts.html = html;
    parts.styles = {QStringLiteral("stammdatenliste.css")};
    return PageLayout::Page(parts, status);
}

}  // namespace

WebResponse Change(const StammdatenContext &context)
{
    const PersonListFilter filter = PersonListFilter::FromFields(context.fields);
    const Choice choice = chosen(context, filter);
    // Problems from the choice and from the action are gathered together before anything runs.
    QStringList problems = choice.problems;
    const std::optional<BulkAction> action = BulkAction::FromFields(context.fields, problems);
    // On any problem nothing runs. The list page is shown again with the reasons, and only the
    // ticked ids (not those of the whole page) stay ticked.
    if (!problems.isEmpty() || !action) {
        const QList<int> ticked = numbers(context.fields.Values(QStringLiteral("id")));
        return PersonListPage::Refused(context, problems, QSet<int>(ticked.begin(), ticked.end()));
    }

    // Only schritt=ausfuehren passes a digest; every other post gets an empty one and so is a
    // preview that Run rolls back. A confirmation with no pruefsumme is therefore not written and
    // ends as the 409 preview.
    const bool confirm = context.fields.Value(QStringLiteral("schritt")) == QLatin1String("ausfuehren");
    const QString expected = confirm ? context.fields.Value(QStringLiteral("pruefsumme")) : QString();
    bool written = false;
    const BulkPlan plan = BulkChange::Run(context.connection, choice.ids, *action, context.viewer.user, context.now, expected, written);
    // A written change answers with a redirect to the list, keeping the filter and setting
    // geaendert to the number changed.
    if (written) {
        FormFields back = filter.ToFields();
        back.Set(QStringLiteral("geaendert"), QString::number(plan.changed));
        return WebResponse::Redirect(QByteArray("/stammdaten?") + back.Encode());
    }
    // A confirmation that was not written means the fresh outcome's digest differed from the
    // posted one. Nothing was kept, and the new preview is shown with 409.
    if (confirm)
        return preview(context, filter, choice, *action, plan,
                       {QStringLiteral("Inzwischen hat sich etwas geändert; es wurde nichts geändert. Bitte die Vorschau erneut "
                                       "prüfen und dann bestätigen.")},
                       409);
    return preview(context, filter, choice, *action, plan, {}, 200);
}

}  // namespace BulkPages
