/*
 * Escapes text for HTML content and attributes, and makes JSON fit to stand inside a script
 * element.
 */
#include "auswertung/pages/Html.h"

QString HtmlEscape(const QString &text)
{
    QString out;
    // Reserves an eighth extra for entities, e.g. 80 characters reserve 90; a longer result still
    // grows.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            case '\'':
                out += QLatin1String("&#39;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString JsonForScript(const QJsonDocument &document)
{
    QString json = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    json.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
    json.replace(QLatin1Char('>'), QLatin1String("\\u003e"));
    json.replace(QLatin1Char('&'), QLatin1String("\\u0026"));
    return json;
}
