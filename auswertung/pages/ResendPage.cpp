#include "auswertung/pages/ResendPage.h"

#include "auswertung/http/FormFields.h"
#include "auswertung/pages/Html.h"
#include "auswertung/pages/RefusalPage.h"

#include <QUrl>

namespace ResendPage {
namespace {

// host[:port] of an origin or a URL, lower case; empty when it names none.
QByteArray authorityOf(const QByteArray &url)
{
    const qsizetype scheme = url.indexOf("://");
    if (scheme <= 0)
        return {};
    QByteArray rest = url.mid(scheme + 3);
    for (const char end : {'/', '?', '#'})
        if (const qsizetype at = rest.indexOf(end); at >= 0)
            rest.truncate(at);
    return rest.toLower();
}

}  // namespace

bool Offered(const WebRequest &request)
{
    if (request.method != "POST" || request.body.isEmpty() || request.bodyFile
        || !request.Header("Content-Type").trimmed().toLower().startsWith("application/x-www-form-urlencoded"))
        return false;
    const QByteArray host = request.Header("Host").trimmed().toLower();
    const QByteArray origin = request.Header("Origin").trimmed();
    const QByteArray from = origin.isEmpty() ? request.Header("Referer").trimmed() : origin;
    return !host.isEmpty() && !from.isEmpty() && authorityOf(from) == host;
}

WebResponse Render(const WebRequest &request, const Viewer &viewer)
{
    QString action = QString::fromLatin1(QUrl::toPercentEncoding(request.path, "/-._~!$&'()*+,;=:@"));
    if (!request.query.isEmpty())
        action += QLatin1Char('?') + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(request.query), "=&%+-._~"));
    const FormFields sent = FormFields::Parse(request.body);
    QString hidden = PageLayout::FormTokenField(viewer);
    for (const auto &[name, value] : sent.All())
        if (name != QLatin1String(PageLayout::FormTokenName))
            hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(HtmlEscape(name), HtmlEscape(value));
    PageParts parts;
    parts.title = QStringLiteral("Formular abgelaufen");
    parts.viewer = viewer;
    parts.html = QStringLiteral("<h1>Formular abgelaufen</h1>")
                 + PageLayout::Notices({QStringLiteral("Das Formular stammt von einer früheren Anmeldung. Es wurde noch nichts "
                                                       "geändert; die Eingaben sind aufgehoben.")},
                                       QStringLiteral("fehler"))
                 + QStringLiteral(
                       "<p class=\"abhilfe\">Bitte die Eingaben mit „Erneut senden“ noch einmal abschicken.</p>"
                       "<form method=\"post\" action=\"%1\" id=\"erneut\">%2<button type=\"submit\">Erneut senden</button> "
                       "<a class=\"knopf\" href=\"%3\">Verwerfen</a></form>")
                       .arg(HtmlEscape(action), hidden, HtmlEscape(RefusalPage::BackOf(request)));
    return PageLayout::Page(parts, 403);
}

}  // namespace ResendPage
