/*
 * Handles the upload of the HR import's photo archive on its own. It takes the archive's name from
 * a percent-encoded header, refuses an empty body or one that ZipArchive cannot open with 422, and
 * hands the spooled body to ImportArchives under the session's form token. It answers with compact
 * JSON: the kept id, the name and the entry count, or a German "fehler" text.
 */
#include "auswertung/stammdaten/ImportArchivePage.h"

#include "auswertung/http/SpooledBody.h"
#include "auswertung/stammdaten/ImportArchives.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "auswertung/stammdaten/ZipArchive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace ImportArchivePage {
namespace {

// Every answer of this page, success or refusal, goes through here as compact UTF-8 JSON.
WebResponse json(int status, const QJsonObject &object)
{
    WebResponse response;
    response.status = status;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

// All refusals use the single key "fehler" with a German text, whatever the status.
WebResponse refused(int status, const QString &text)
{
    return json(status, QJsonObject{{QStringLiteral("fehler"), text}});
}

}  // namespace

WebResponse Upload(const StammdatenContext &context)
{
    // The name is only shown and put into messages. It is trimmed, cut to 200 characters, and
    // becomes "Fotos.zip" when the header is missing or blank.
    QString name = QUrl::fromPercentEncoding(context.request.Header("X-Schwellwacht-Dateiname")).trimmed().left(200);
    if (name.isEmpty())
        name = QStringLiteral("Fotos.zip");
    const std::shared_ptr<SpooledBody> body = context.request.bodyFile;
    if (!body || body->Size() == 0)
        return refused(422, QStringLiteral("Das ZIP-Archiv „%1“ ist leer. Bitte das Archiv mit den Fotos wählen.").arg(name));
    QString problem;
    // Only the archive's directory is read here. On failure, problem receives the German reason
    // that follows "lässt sich nicht verwenden".
    const std::optional<ZipArchive> archive = ZipArchive::Open(body->Data(), &problem);
    if (!archive)
        return refused(422, QStringLiteral("Das ZIP-Archiv „%1“ lässt sich nicht verwenden: %2").arg(name, problem));
    // This check comes after the archive is opened, so a broken archive gets 422 even when no
    // store is there.
    if (!context.importArchives)
        return refused(503, QStringLiteral("Der Dienst kann das ZIP-Archiv gerade nicht aufheben. Bitte erneut versuchen."));
    UploadedArchive kept;
    kept.fileName = name;
    kept.body = body;
    // This counts every entry in the directory, which the script shows as "dateien".
    kept.photos = int(archive->Entries().size());
    const QByteArray id = context.importArchives->Keep(context.viewer.formToken, kept, context.monotonicMs);
    // An empty id means Keep's byte limit dropped the new archive again at once.
    if (id.isEmpty())
        return refused(503, QStringLiteral("Der Dienst hebt gerade zu viele Fotoarchive auf. Bitte in einigen Minuten erneut "
                                           "versuchen."));
    return json(200, QJsonObject{{QStringLiteral("archiv"), QString::fromLatin1(id)},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("dateien"), kept.photos}});
}

}  // namespace ImportArchivePage
