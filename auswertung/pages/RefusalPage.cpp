#include "auswertung/pages/RefusalPage.h"

#include "auswertung/pages/Html.h"

#include <QUrl>

namespace RefusalPage {

QString BackOf(const WebRequest &request)
{
    const QUrl referer(QString::fromLatin1(request.Header("Referer").trimmed()));
    const QString host = QString::fromLatin1(request.Header("Host").trimmed()).toLower();
    if (!referer.isValid() || referer.authority().toLower() != host || host.isEmpty())
        return QStringLiteral("/");
    const QString path = referer.path(QUrl::FullyEncoded);
    // Our own paths only: nothing that leaves the service or names another scheme.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")))
        return QStringLiteral("/");
    return referer.hasQuery() ? path + QLatin1Char('?') + referer.query(QUrl::FullyEncoded) : path;
}

WebResponse Render(const Refusal &refusal, const WebRequest &request, const Viewer &viewer)
{
    PageParts parts;
    parts.title = refusal.title;
    parts.viewer = viewer;
    const QString back = viewer.user.isEmpty() ? QStringLiteral("/anmelden") : BackOf(request);
    parts.html = QStringLiteral("<h1>%1</h1>").arg(HtmlEscape(refusal.title))
                 + PageLayout::Notices({refusal.text}, QStringLiteral("fehler"))
                 + (refusal.advice.isEmpty() ? QString() : QStringLiteral("<p class=\"abhilfe\">%1</p>").arg(HtmlEscape(refusal.advice)))
                 + QStringLiteral("<p><a class=\"knopf\" href=\"%1\">%2</a></p>")
                       .arg(HtmlEscape(back), viewer.user.isEmpty() ? QStringLiteral("Zur Anmeldung") : QStringLiteral("← Zurück"));
    return PageLayout::Page(parts, refusal.status);
}

}  // namespace RefusalPage
