/*
 * Builds the login page. It adds a notice when no user exists, the refused-login message, the form
 * with its hidden token field and, only when a target is set, a hidden field with the page to
 * return to.
 */
#include "auswertung/pages/LoginPage.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/PageLayout.h"

namespace LoginPage {

WebResponse Render(const Form &form, int status)
{
    const QString &message = form.message;
    const QString &name = form.name;
    QString html = QStringLiteral("<div class=\"anmeldung\"><h1>Schwellwacht – Auswertung</h1>");
    // Shown with the "fehler" class so it stands out like an error.
    if (form.noUsers)
        html += PageLayout::Notices({QStringLiteral("Es ist noch kein Benutzer eingerichtet. Einen Benutzer legt der Befehl "
                                                    "„schwellwacht-auswertung --benutzer NAME“ auf dem Server an.")},
                                    QStringLiteral("fehler"));
    if (!message.isEmpty())
        html += QStringLiteral("<div class=\"fehler\" role=\"alert\" id=\"meldung\"><p>%1</p></div>").arg(HtmlEscape(message));
    // Autofocus lands on the name field when it is empty and otherwise on the password, so a
    // refused user only types the password again. Token and target are Latin-1 bytes turned into
    // text and escaped before going into attributes.
    html += QStringLiteral(
                "<form method=\"post\" action=\"/anmelden\">"
                "<input type=\"hidden\" name=\"%4\" value=\"%5\">%6"
                "<label>Benutzer <input name=\"name\" autocomplete=\"username\" required value=\"%1\"%2></label>"
                "<label>Passwort <input type=\"password\" name=\"passwort\" autocomplete=\"current-password\" required%3></label>"
                "<button type=\"submit\">Anmelden</button></form></div>")
                .arg(HtmlEscape(name), name.isEmpty() ? QStringLiteral(" autofocus") : QString(),
                     name.isEmpty() ? QString() : QStringLiteral(" autofocus"), QLatin1String(TokenField),
                     HtmlEscape(QString::fromLatin1(form.token)),
                     form.target.isEmpty() ? QString()
                                           : QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                                                 .arg(QLatin1String(TargetField), HtmlEscape(QString::fromLatin1(form.target))));
    PageParts parts;
    parts.title = QStringLiteral("Anmelden");
    parts.html = html;
    parts.bodyClass = QStringLiteral("anmelden");
    // status is passed through to the layout, so the same form can go out with a code other than
    // 200.
    return PageLayout::Page(parts, status);
}

}  // namespace LoginPage
