/*
 * Serves files compiled in as Qt resources below :/auswertung/static/ and picks the content type
 * from the extension.
 */
#include "auswertung/http/StaticFiles.h"

#include <QFile>
#include <QRegularExpression>

namespace StaticFiles {

std::optional<WebResponse> Serve(const QString &relativePath)
{
    // Plain names only: nothing can step out of the folder.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*\\.[A-Za-z0-9.]+$"));
    // The pattern allows only slash-separated segments of letters, digits, _ and - plus an
    // extension, e.g. css/site.css; the .. test also rejects names like a..css that the extension
    // part would let through.
    if (!allowed.match(relativePath).hasMatch() || relativePath.contains(QLatin1String("..")))
        return std::nullopt;
    QFile file(QStringLiteral(":/auswertung/static/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    WebResponse response;
    response.body = file.readAll();
    if (relativePath.endsWith(QLatin1String(".css")))
        response.contentType = "text/css; charset=utf-8";
    else if (relativePath.endsWith(QLatin1String(".js")))
        response.contentType = "text/javascript; charset=utf-8";
    else
        response.contentType = "text/plain; charset=utf-8";
    response.AddHeader("Cache-Control", "no-cache");
    return response;
}

}  // namespace StaticFiles
