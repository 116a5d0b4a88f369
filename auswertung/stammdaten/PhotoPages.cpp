/*
 * Serves a person's stored photo and replaces it from a multipart upload. Show reads the JPEG for
 * the id field and answers it as image/jpeg, recording the view. Save reads the posted form and
 * checks the id and the file. It then lets PhotoPreparation cut and encode the picture around the
 * frame from the links/oben/breite fields, and hands the JPEG with the form's version to
 * PersonStore::SavePhoto. Once a valid id is known, each refusal goes back to the person's form
 * with the reason; success redirects to that form.
 */
#include "auswertung/stammdaten/PhotoPages.h"

#include "auswertung/http/Multipart.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/PersonPages.h"
#include "auswertung/stammdaten/PersonStore.h"
#include "auswertung/stammdaten/PhotoPreparation.h"
#include "auswertung/stammdaten/StammdatenContext.h"

namespace PhotoPages {
namespace {

// The frame the page's preview set; nothing valid when a field is missing or out of range.
PhotoFrame frameOf(const FormFields &fields)
{
    bool okLeft = false, okTop = false, okWidth = false;
    PhotoFrame frame;
    frame.left = fields.Value(QStringLiteral("links")).toDouble(&okLeft);
    frame.top = fields.Value(QStringLiteral("oben")).toDouble(&okTop);
    frame.width = fields.Value(QStringLiteral("breite")).toDouble(&okWidth);
    // Left and top must leave room inside the picture (below 1), and the width must be positive
    // and at most the whole width. For example, links=0.2, oben=0.1, breite=0.5 passes, while
    // breite=0 or links=1 gives the default PhotoFrame, whose width 0 makes PhotoPreparation take
    // the largest centred part.
    const bool inRange = frame.left >= 0 && frame.left < 1 && frame.top >= 0 && frame.top < 1 && frame.width > 0 && frame.width <= 1;
    if (!okLeft || !okTop || !okWidth || !inRange)
        return PhotoFrame();
    return frame;
}

}  // namespace

WebResponse Show(const StammdatenContext &context)
{
    // A missing or non-numeric id gives 0, so no query is made and the answer is the 404 page.
    const int id = context.fields.Value(QStringLiteral("id")).toInt();
    const QByteArray photo = id > 0 ? PersonStore::Photo(context.connection, id) : QByteArray();
    if (photo.isEmpty())
        return PageLayout::Message(QStringLiteral("Kein Foto"), QStringLiteral("Zu diesem Eintrag ist kein Foto gespeichert."), 404,
                                   context.viewer);
    // The view is recorded only when a photo is actually sent.
    context.RecordView(AccessLog::Foto, id);
    WebResponse response;
    response.contentType = "image/jpeg";
    response.body = photo;
    return response;
}

WebResponse Save(const StammdatenContext &context)
{
    // Without a multipart body the fields are empty, so id is 0 and the 400 page follows.
    const std::optional<MultipartForm> form = PostedMultipart(context.request);
    const FormFields fields = form ? form->Fields() : FormFields();
    const int id = fields.Value(QStringLiteral("id")).toInt();
    if (!form || id <= 0)
        return PageLayout::Message(QStringLiteral("Foto nicht gespeichert"),
                                   QStringLiteral("Die Anfrage enthielt kein Foto-Formular. Bitte die Seite neu laden."), 400,
                                   context.viewer);
    const FormFile *file = form->File(QStringLiteral("foto"));
    if (!file)
        return PersonPages::FormOf(context, id, {QStringLiteral("Bitte zuerst ein Bild wählen oder mit der Kamera aufnehmen.")}, 422);
    // An invalid or missing frame does not refuse the upload; it only falls back to the centred
    // cut.
    const PreparedPhoto photo = PhotoPreparation::Prepare(file->data, frameOf(fields));
    if (!photo.problem.isEmpty())
        return PersonPages::FormOf(context, id, {QStringLiteral("Foto nicht gespeichert: ") + photo.problem}, 422);
    // The version the form carried goes with the photo; an outcome marked changedMeanwhile answers
    // 409, and any other refusal answers 422.
    const SaveOutcome outcome = PersonStore::SavePhoto(context.connection, id, fields.Value(QStringLiteral("version")), photo.jpeg,
                                                       context.viewer.user, context.now);
    if (!outcome.Saved())
        return PersonPages::FormOf(context, id, outcome.problems, outcome.changedMeanwhile ? 409 : 422);
    // The redirect (303 per the header) sends the browser back to the person's form with
    // gespeichert=1, so a reload does not post the photo again.
    return WebResponse::Redirect(QByteArray("/stammdaten/person?id=") + QByteArray::number(id) + "&gespeichert=1");
}

}  // namespace PhotoPages
