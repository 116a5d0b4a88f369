/*
 * Answers two small GET requests from memory: the step of the session's running import as compact
 * JSON, and one picture of the session's import preview as JPEG. Both look things up under the
 * viewer's form token, so a request only reaches jobs and previews of its own session. Anything
 * not found is answered with 404 and a short German text.
 */
#include "auswertung/stammdaten/ImportProgressPages.h"

#include "auswertung/http/FormFields.h"
#include "auswertung/stammdaten/ImportPreviews.h"
#include "auswertung/stammdaten/ImportProgress.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ImportProgressPages {

WebResponse Progress(const WebRequest &request, const Viewer &viewer, ImportProgress &progress)
{
    const FormFields query = FormFields::Parse(request.query);
    // A missing nr gives an empty id, which Read refuses, so the answer is 404.
    const std::optional<ImportStep> step = progress.Read(viewer.formToken, query.Value(QStringLiteral("nr")));
    WebResponse response;
    response.contentType = "application/json; charset=utf-8";
    if (!step) {
        response.status = 404;
        // This also covers a job that expired after ten minutes without a report.
        response.body = R"({"fehler":"Kein laufender Import."})";
        return response;
    }
    // For example {"schritt":"Fotos vorbereiten","erledigt":3,"von":10,"fertig":false}, written on
    // one line.
    response.body = QJsonDocument(QJsonObject{{QStringLiteral("schritt"), step->text},
                                              {QStringLiteral("erledigt"), step->done},
                                              {QStringLiteral("von"), step->total},
                                              {QStringLiteral("fertig"), step->finished}})
                        .toJson(QJsonDocument::Compact);
    return response;
}

WebResponse Picture(const WebRequest &request, const Viewer &viewer, ImportPreviews &previews, qint64 nowMs)
{
    const FormFields query = FormFields::Parse(request.query);
    const std::shared_ptr<const ImportPlan> plan =
        previews.Find(viewer.formToken, query.Value(QStringLiteral("vorschau")).toLatin1(), nowMs);
    bool ok = false;
    // ok stays false for an empty or non-numeric nr: "3" gives 3, while "x" fails.
    const qsizetype index = query.Value(QStringLiteral("nr")).toLongLong(&ok);
    WebResponse response;
    // The plan is tested first because the later terms dereference it; a change without a small
    // picture also answers 404.
    if (!plan || !ok || index < 0 || index >= plan->changes.size() || plan->changes.at(index).smallPicture.isEmpty()) {
        response.status = 404;
        response.contentType = "text/plain; charset=utf-8";
        response.body = "Kein Bild.";
        return response;
    }
    response.contentType = "image/jpeg";
    response.body = plan->changes.at(index).smallPicture;
    // The same preview always has the same picture under this address.
    response.AddHeader("Cache-Control", "private, max-age=1800");
    return response;
}

}  // namespace ImportProgressPages
