#include "auswertung/api/ApiKeyPages.h"

#include "auswertung/api/ApiKeyStore.h"
#include "auswertung/api/ApiKeyring.h"
#include "auswertung/pages/Html.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "platform/Convert.h"

#include <QDebug>

namespace ApiKeyPages {
namespace {

QString moment(const QDateTime &at)
{
    return at.isValid() ? HtmlEscape(DateTimeToStr(at)) : QStringLiteral("–");
}

QString keyTable(const QList<ApiKey> &keys, const ApiKeyring &keyring, const StammdatenContext &context)
{
    if (keys.isEmpty())
        return PageLayout::Notices({QStringLiteral("Noch kein API-Schlüssel.")});
    QString html = QStringLiteral(
        "<div class=\"tabelle\"><table id=\"schluesselliste\"><thead><tr><th>Name</th><th>Rechte</th><th>Adressen</th>"
        "<th>Gültig bis</th><th>Anfragen je Minute</th><th>Angelegt</th><th>Zuletzt benutzt</th><th>Stand</th></tr></thead><tbody>");
    for (const ApiKey &k : keys) {
        QString state;
        if (k.Revoked())
            state = QStringLiteral("widerrufen am %1 von %2").arg(moment(k.revokedAt), HtmlEscape(k.revokedBy));
        else if (k.Expired(context.now))
            state = QStringLiteral("abgelaufen");
        else
            state = QStringLiteral(
                        "<form method=\"post\" action=\"/stammdaten/schluessel/widerrufen\" class=\"inline\">%1"
                        "<input type=\"hidden\" name=\"id\" value=\"%2\"><button type=\"submit\">Widerrufen</button></form>")
                        .arg(PageLayout::FormTokenField(context.viewer), QString::number(k.id));
        html += QStringLiteral(
                    "<tr%1 data-schluessel=\"%2\"><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7</td><td>%8 von %9</td>"
                    "<td>%10</td><td>%11</td></tr>")
                    .arg(k.Revoked() || k.Expired(context.now) ? QStringLiteral(" class=\"inaktiv\"") : QString(), QString::number(k.id),
                         HtmlEscape(k.name), HtmlEscape(k.ScopeText()),
                         k.addresses.Empty() ? QStringLiteral("alle") : HtmlEscape(k.addresses.Text()), moment(k.validUntil),
                         QString::number(k.perMinute), moment(k.createdAt), HtmlEscape(k.createdBy))
                    .arg(moment(keyring.LastUsed(k.id)), state);
    }
    return html + QStringLiteral("</tbody></table></div>");
}

QString makeForm(const StammdatenContext &context, const NewApiKey &values, const QString &addresses, const QString &until)
{
    QString scopes;
    for (const ApiScope scope : ApiScopes::All())
        scopes +=
            QStringLiteral("<label class=\"haken\"><input type=\"checkbox\" name=\"recht\" value=\"%1\"%2> <code>%1</code> – %3</label>")
                .arg(ApiScopes::Text(scope), values.scopes.contains(scope) ? QStringLiteral(" checked") : QString(),
                     HtmlEscape(ApiScopes::Description(scope)));
    return QStringLiteral(
               "<h2>Neuer Schlüssel</h2><form class=\"stammdatenformular\" id=\"schluessel\" method=\"post\" "
               "action=\"/stammdaten/schluessel\">%1"
               "<label>Name (wer ihn benutzt) <input type=\"text\" name=\"name\" maxlength=\"64\" required value=\"%2\"></label>"
               "<fieldset><legend>Rechte</legend>%3</fieldset>"
               "<label>Nur von diesen Adressen (wahlweise; z. B. 10.20.0.0/16, 192.168.5.7) "
               "<input type=\"text\" name=\"adressen\" maxlength=\"500\" value=\"%4\"></label>"
               "<label>Gültig bis (wahlweise, TT.MM.JJJJ) <input type=\"text\" name=\"bis\" maxlength=\"10\" value=\"%5\"></label>"
               "<label>Anfragen je Minute <input type=\"number\" name=\"je_minute\" min=\"1\" max=\"%6\" value=\"%7\"></label>"
               "<div class=\"knoepfe\"><button type=\"submit\">Schlüssel anlegen</button></div></form>")
        .arg(PageLayout::FormTokenField(context.viewer), HtmlEscape(values.name), scopes, HtmlEscape(addresses), HtmlEscape(until),
             QString::number(ApiKeyStore::MaxPerMinute), QString::number(values.perMinute));
}

WebResponse page(const StammdatenContext &context, ApiKeyring &keyring, const QString &top, const NewApiKey &values,
                 const QString &addresses, const QString &until, int status)
{
    QString html = QStringLiteral(
        "<p class=\"nur-bildschirm\"><a href=\"/stammdaten\">← Zur Liste</a></p><h1>API-Schlüssel</h1>"
        "<p>Mit einem Schlüssel fragen andere Systeme die Auswertung: ein Drehkreuz, ob jemand eintreten darf, ein MES die "
        "Messungen, das Personalsystem die Personen, die Überwachung die Metriken. Jedes System bekommt seinen eigenen. Der "
        "Schlüssel wird nur einmal gezeigt und nicht gespeichert (nur sein Prüfwert); jede Benutzung wird mit seinem Namen "
        "protokolliert. Beschreibung der Schnittstelle: <a href=\"/api/v1/openapi.json\">/api/v1/openapi.json</a>.</p>");
    html += top;
    html += keyTable(ApiKeyStore::All(context.connection), keyring, context);
    html += makeForm(context, values, addresses, until);
    return StammdatenPage(context, QStringLiteral("API-Schlüssel"), html, status);
}

NewApiKey defaults(int defaultPerMinute)
{
    NewApiKey values;
    values.perMinute = defaultPerMinute;
    return values;
}

}  // namespace

WebResponse List(const StammdatenContext &context, ApiKeyring &keyring, int defaultPerMinute)
{
    QString top;
    if (context.fields.Has(QStringLiteral("widerrufen")))
        top = PageLayout::Notices({QStringLiteral("Der Schlüssel ist widerrufen; er wird ab sofort abgelehnt.")});
    return page(context, keyring, top, defaults(defaultPerMinute), QString(), QString(), 200);
}

WebResponse Make(const StammdatenContext &context, ApiKeyring &keyring, int defaultPerMinute)
{
    NewApiKey values = defaults(defaultPerMinute);
    QStringList problems;
    values.name = context.fields.Value(QStringLiteral("name"));
    const QString posted = QString::fromUtf8(context.request.body);
    for (const QString &pair : posted.split(QLatin1Char('&'))) {
        // Every ticked scope (the field comes once per box).
        if (!pair.startsWith(QLatin1String("recht=")))
            continue;
        const QString text = FormFields::Parse(pair.toUtf8()).Value(QStringLiteral("recht"));
        if (const std::optional<ApiScope> scope = ApiScopes::FromText(text))
            values.scopes << *scope;
    }
    const QString addresses = context.fields.Value(QStringLiteral("adressen"));
    QString problem;
    if (const std::optional<AddressRanges> ranges = AddressRanges::Parse(addresses, &problem))
        values.addresses = *ranges;
    else
        problems << QStringLiteral("Adressen: ") + problem;
    const QString until = context.fields.Value(QStringLiteral("bis"));
    if (!until.isEmpty()) {
        const QDate day = QDate::fromString(until, QStringLiteral("dd.MM.yyyy"));
        if (!day.isValid())
            problems << QStringLiteral("„Gültig bis“ ist kein Datum (TT.MM.JJJJ).");
        else
            values.validUntil = QDateTime(day.addDays(1), QTime(0, 0));  // the whole day counts
    }
    bool ok = false;
    const QString perMinute = context.fields.Value(QStringLiteral("je_minute"));
    values.perMinute = perMinute.isEmpty() ? defaultPerMinute : perMinute.toInt(&ok);
    if (!perMinute.isEmpty() && !ok)
        values.perMinute = 0;
    if (!problems.isEmpty())
        return page(context, keyring, PageLayout::Notices(problems, QStringLiteral("fehler")), values, addresses, until, 422);

    const MadeApiKey made = ApiKeyStore::Make(context.connection, values, context.viewer.user, context.now);
    if (!made.problems.isEmpty())
        return page(context, keyring, PageLayout::Notices(made.problems, QStringLiteral("fehler")), values, addresses, until, 422);
    keyring.Invalidate();
    QStringList scopes;
    for (const ApiScope scope : values.scopes)
        scopes << ApiScopes::Text(scope);
    qWarning().noquote() << "Auswertung: API-Schlüssel" << values.name << "angelegt von" << context.viewer.user.left(64) << "("
                         << scopes.join(QLatin1Char(' ')) << ")";
    const QString shown =
        QStringLiteral(
            "<div class=\"hinweis neuer-schluessel\"><p>Der Schlüssel „%1“ ist angelegt. <strong>Jetzt kopieren – er wird "
            "nicht noch einmal gezeigt:</strong></p><p><code id=\"neuer-schluessel\">%2</code></p><p>Senden als Kopf "
            "<code>Authorization: Bearer …</code>, nie in der Adresse.</p></div>")
            .arg(HtmlEscape(values.name), HtmlEscape(QString::fromLatin1(made.secret)));
    WebResponse response = page(context, keyring, shown, defaults(defaultPerMinute), QString(), QString(), 200);
    return response;
}

WebResponse Revoke(const StammdatenContext &context, ApiKeyring &keyring)
{
    bool ok = false;
    const int id = context.fields.Value(QStringLiteral("id")).toInt(&ok);
    if (!ok || !ApiKeyStore::Revoke(context.connection, id, context.viewer.user, context.now))
        return page(context, keyring,
                    PageLayout::Notices({QStringLiteral("Diesen Schlüssel gibt es nicht (mehr) oder er ist schon widerrufen.")},
                                        QStringLiteral("fehler")),
                    NewApiKey(), QString(), QString(), 404);
    keyring.Invalidate();
    qWarning().noquote() << "Auswertung: API-Schlüssel Nr." << id << "widerrufen von" << context.viewer.user.left(64);
    return WebResponse::Redirect("/stammdaten/schluessel?widerrufen=1");
}

}  // namespace ApiKeyPages
