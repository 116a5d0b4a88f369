#pragma once
// The body of a form that sends files (multipart/form-data, RFC 7578): its text fields
// and its files. Anything that does not have the expected shape is no form at all.

#include "auswertung/http/FormFields.h"
#include "auswertung/http/WebTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct FormFile {
    QString field;
    QString fileName;  // as the browser sent it; only ever shown, never used as a path
    QByteArray contentType;
    QByteArray data;
};

class MultipartForm {
public:
    // Parts beyond this many make the body no form.
    static constexpr int MaxParts = 500;

    // The boundary from the Content-Type header; nothing when it is no multipart form or
    // the body does not follow it.
    static std::optional<MultipartForm> Parse(const QByteArray &contentType, const QByteArray &body);

    const FormFields &Fields() const { return m_fields; }
    // The first file of the field that is not empty; nullptr when none was chosen.
    const FormFile *File(const QString &field) const;

private:
    FormFields m_fields;
    QList<FormFile> m_files;
};

// The text fields of a posted form, whichever way it was encoded (URL-encoded or multipart).
FormFields PostedFields(const WebRequest &request);
// The request's form when it is multipart; nothing otherwise.
std::optional<MultipartForm> PostedMultipart(const WebRequest &request);
