/*
 * Splits a multipart/form-data body into text fields and uploaded files. Parse takes the boundary
 * from the Content-Type, then walks the body from one delimiter to the next, reading each part's
 * headers and its data up to the next CRLF-prefixed delimiter. Parts whose Content-Disposition
 * carries filename= become files, and other named parts become text fields. Any deviation from
 * that shape gives nullopt rather than a partial form.
 */
#include "auswertung/http/Multipart.h"

namespace {

// A parameter of a header value: name="value" or name=value (case-insensitive name).
QByteArray headerParameter(const QByteArray &header, const QByteArray &name)
{
    const QList<QByteArray> pieces = header.split(';');
    // Piece 0 is the value itself, so only later pieces are parameters: in `form-data; name="a";
    // filename="b.txt"`, asking for filename returns b.txt.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces.at(i).trimmed();
        const qsizetype equals = piece.indexOf('=');
        // name must be given in lower case; only the header's side is folded.
        if (equals <= 0 || piece.left(equals).trimmed().toLower() != name)
            continue;
        QByteArray value = piece.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

bool isMultipart(const QByteArray &contentType)
{
    return contentType.split(';').first().trimmed().toLower() == "multipart/form-data";
}

}  // namespace

std::optional<MultipartForm> MultipartForm::Parse(const QByteArray &contentType, const QByteArray &body)
{
    if (!isMultipart(contentType))
        return std::nullopt;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    // Data ends only at CRLF plus delimiter, so the boundary text inside data without a line break
    // before it stays data.
    const QByteArray between = "\r\n" + delimiter;

    MultipartForm form;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    at += delimiter.size();
    for (int parts = 0;; ++parts) {
        if (body.mid(at, 2) == "--")
            return form;  // the closing delimiter
        // After a delimiter comes CRLF (another part) or -- (the end); a body with more than
        // MaxParts parts fails as a whole.
        if (body.mid(at, 2) != "\r\n" || parts >= MaxParts)
            return std::nullopt;
        at += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        if (headersEnd < 0)
            return std::nullopt;
        const qsizetype dataEnd = body.indexOf(between, headersEnd + 4);
        if (dataEnd < 0)
            return std::nullopt;

        QByteArray disposition, type;
        for (const QByteArray &line : body.mid(at, headersEnd - at).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-disposition")
                disposition = line.mid(colon + 1).trimmed();
            else if (name == "content-type")
                type = line.mid(colon + 1).trimmed();
        }
        const QString field = QString::fromUtf8(headerParameter(disposition, "name"));
        // The CRLF before the next delimiter is left out of the value.
        const QByteArray data = body.mid(headersEnd + 4, dataEnd - headersEnd - 4);
        if (disposition.contains("filename="))
            form.m_files.append(FormFile{field, QString::fromUtf8(headerParameter(disposition, "filename")), type, data});
        else if (!field.isEmpty())
            form.m_fields.Add(field, QString::fromUtf8(data));
        // Jumps just past the next delimiter, so the loop next reads its -- or CRLF.
        at = dataEnd + between.size();
    }
}

const FormFile *MultipartForm::File(const QString &field) const
{
    for (const FormFile &file : m_files)
        if (file.field == field && !file.data.isEmpty())
            return &file;
    return nullptr;
}

std::optional<MultipartForm> PostedMultipart(const WebRequest &request)
{
    return MultipartForm::Parse(request.Header("Content-Type"), request.body);
}

FormFields PostedFields(const WebRequest &request)
{
    if (isMultipart(request.Header("Content-Type"))) {
        if (std::optional<MultipartForm> form = PostedMultipart(request))
            return form->Fields();
        return {};
    }
    return FormFields::Parse(request.body);
}
