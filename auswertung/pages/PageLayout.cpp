#include "auswertung/pages/PageLayout.h"

#include "auswertung/pages/Html.h"

namespace PageLayout {

QString Render(const PageParts &parts)
{
    QString page;
    page += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    page += QStringLiteral("<title>%1 – Schwellwacht</title>").arg(HtmlEscape(parts.title));
    // No icon: spares the browser a request that only the login would answer.
    page += QStringLiteral("<link rel=\"icon\" href=\"data:,\"><link rel=\"stylesheet\" href=\"/static/auswertung.css\">");
    for (const QString &style : parts.styles)
        page += QStringLiteral("<link rel=\"stylesheet\" href=\"/static/%1\">").arg(HtmlEscape(style));
    page += parts.headHtml;
    page += QStringLiteral("</head><body");
    if (!parts.bodyClass.isEmpty())
        page += QStringLiteral(" class=\"%1\"").arg(HtmlEscape(parts.bodyClass));
    page += QStringLiteral(">");
    if (!parts.viewer.user.isEmpty()) {
        struct Entry {
            const char *key;
            const char *href;
            const char *label;
        };
        static const Entry entries[] = {{"heute", "/", "Heute"},
                                        {"messungen", "/messungen", "Messungen"},
                                        {"mitarbeiter", "/mitarbeiter", "Mitarbeiter"},
                                        {"auswertung", "/auswertung", "Auswertung"},
                                        {"stationen", "/stationen", "Stationen"},
                                        {"stammdaten", "/stammdaten", "Stammdaten"},
                                        {"datenschutz", "/datenschutz", "Zugriffsprotokoll"}};
        page += QStringLiteral("<header class=\"kopf\"><span class=\"marke\">Schwellwacht</span><nav>");
        for (const Entry &e : entries) {
            // The role Datenschutz sees the access log and nothing of the people's data.
            const QLatin1String key(e.key);
            if (parts.viewer.datenschutz != (key == QLatin1String("datenschutz")))
                continue;
            if (key == QLatin1String("stammdaten") && !parts.viewer.verwalter)
                continue;
            const bool active = parts.active == key;
            const bool shiftPage = parts.viewer.shifts && key == QLatin1String("heute");
            page += QStringLiteral("<a href=\"%1\"%2>%3</a>")
                        .arg(QLatin1String(e.href), active ? QStringLiteral(" class=\"aktiv\" aria-current=\"page\"") : QString(),
                             shiftPage ? QStringLiteral("Diese Schicht") : QLatin1String(e.label));
        }
        page += QStringLiteral(
                    "</nav><form class=\"abmelden\" method=\"post\" action=\"/abmelden\">%2"
                    "<span class=\"benutzer\">%1</span><button type=\"submit\">Abmelden</button></form></header>")
                    .arg(HtmlEscape(parts.viewer.user), FormTokenField(parts.viewer));
    }
    page += QStringLiteral("<main id=\"inhalt\">") + parts.html + QStringLiteral("</main>");
    for (const QString &script : parts.scripts)
        page += QStringLiteral("<script src=\"/static/%1\"></script>").arg(HtmlEscape(script));
    page += QStringLiteral("</body></html>\n");
    return page;
}

WebResponse Page(const PageParts &parts, int status)
{
    WebResponse response;
    response.status = status;
    response.body = Render(parts).toUtf8();
    return response;
}

QString Notices(const QStringList &texts, const QString &kind)
{
    if (texts.isEmpty())
        return {};
    QString html = QStringLiteral("<div class=\"%1\" role=\"status\">").arg(HtmlEscape(kind));
    for (const QString &text : texts)
        html += QStringLiteral("<p>%1</p>").arg(HtmlEscape(text));
    return html + QStringLiteral("</div>");
}

QString FormTokenField(const Viewer &viewer)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
        .arg(QLatin1String(FormTokenName), HtmlEscape(QString::fromLatin1(viewer.formToken)));
}

WebResponse Message(const QString &title, const QString &text, int status, const Viewer &viewer)
{
    PageParts parts;
    parts.title = title;
    parts.viewer = viewer;
    parts.html = QStringLiteral("<h1>%1</h1>").arg(HtmlEscape(title)) + Notices({text}, QStringLiteral("fehler"));
    return Page(parts, status);
}

}  // namespace PageLayout
