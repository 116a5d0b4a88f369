/*
 * Builds the PIN section of a person's form and handles the button that gives a new PIN. Section
 * asks PinStore whether the database has a PIN column and whether the person has a PIN, and offers
 * the button only when the column exists. Give makes the random digits and keeps a plain copy for
 * the answer. It then hashes the digits and lets PinStore store the hash with its protocol row.
 * The plain copy goes only into the answer page, which is marked no-store.
 */
#include "auswertung/stammdaten/PinPages.h"

#include "auswertung/pages/Html.h"
#include "auswertung/stammdaten/PersonValues.h"
#include "auswertung/stammdaten/PinStore.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "platform/PasswordHash.h"

#include <optional>

namespace PinPages {

QString Section(const StammdatenContext &context, const PersonValues &person)
{
    // A guest gets no section at all; PinStore::Give refuses guests by the same login-name prefix.
    if (person.Gast())
        return QString();
    // Nullopt means the PIN column is missing; then only the state text is shown, without the
    // button.
    const std::optional<bool> has = PinStore::HasPin(context.connection, person.id);
    QString state;
    if (!has)
        state = QStringLiteral("Die Datenbank kennt noch keine PIN (schwellwacht-datenbank upgrade).");
    else if (*has)
        state = QStringLiteral("Eine PIN ist vergeben. Eine neue ersetzt sie sofort.");
    else
        state = QStringLiteral(
            "Keine PIN vergeben. Wo die Station eine PIN verlangt, legt die Person sie nach einer bestandenen "
            "Messung selbst fest – oder sie bekommt hier eine.");
    QString html = QStringLiteral("<section id=\"pin\"><h2>PIN</h2><p id=\"pin-stand\">%1</p>").arg(HtmlEscape(state));
    // The test is on the optional, not its value: the button is offered whenever the column
    // exists, also when the person has no PIN yet.
    if (has)
        html += QStringLiteral(
                    "<form method=\"post\" action=\"/stammdaten/pin\">%1<input type=\"hidden\" name=\"id\" value=\"%2\">"
                    "<button type=\"submit\" id=\"pin-vergeben\">Neue PIN vergeben</button></form>")
                    .arg(PageLayout::FormTokenField(context.viewer), QString::number(person.id));
    return html + QStringLiteral("</section>");
}

WebResponse Give(const StammdatenContext &context)
{
    bool ok = false;
    const int id = context.fields.Value(QStringLiteral("id")).toInt(&ok);
    // A non-number, zero, a negative id and 1 are all refused with 404 before any PIN is made.
    if (!ok || id <= 1)
        return PageLayout::Message(QStringLiteral("Mitarbeiter nicht gefunden"), QStringLiteral("Kein gültiger Eintrag angegeben."), 404,
                                   context.viewer);
    // Digits is 6, so the PIN is six random digits.
    QByteArray pin = RandomToken::Digits(Digits);
    // pin is handed to HashAndWipe next, so the text for the page is copied from it first.
    const QString shown = QString::fromLatin1(pin);  // for this one page, nowhere else
    const QByteArray hash = PasswordHash::HashAndWipe(pin);
    bool notFound = false;
    const std::optional<QString> refused =
        PinStore::Give(context.connection, id, hash, context.viewer.user, QStringLiteral("Formular"), context.now, notFound);
    // notFound chooses 404 for an unknown person and 422 for the other refusals (a guest, or no
    // PIN column).
    if (refused)
        return PageLayout::Message(notFound ? QStringLiteral("Mitarbeiter nicht gefunden") : QStringLiteral("Keine PIN vergeben"), *refused,
                                   notFound ? 404 : 422, context.viewer);

    // The PIN is escaped like any other text, and the back link leads to the same person's form.
    const QString html =
        QStringLiteral(
            "<p class=\"nur-bildschirm\"><a href=\"/stammdaten/person?id=%1\">← Zurück zum Eintrag</a></p><h1>Neue PIN</h1>"
            "<p>Die neue PIN gilt ab sofort an jeder Station. Sie wird <strong>nur dieses eine Mal</strong> gezeigt und nirgends "
            "gespeichert: bitte jetzt der Person geben.</p><p class=\"pin\" id=\"neue-pin\">%2</p>"
            "<p>Die Person kann sie nach einer bestandenen Messung an der Station ändern.</p>")
            .arg(QString::number(id), HtmlEscape(shown));
    WebResponse response = StammdatenPage(context, QStringLiteral("Neue PIN"), html);
    // Neither the browser nor a proxy keeps the page.
    response.AddHeader("Cache-Control", "no-store");
    return response;
}

}  // namespace PinPages
