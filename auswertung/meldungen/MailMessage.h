#pragma once
// One alert mail as it goes over SMTP: headers and a plain-text body in UTF-8. Subject
// and body are encoded (RFC 2047 and base64), so no text from a station — its name, a
// door module's message — can add a header or end the message early. With attachments
// the message is multipart/mixed: the text first, then each file in base64.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct MailAttachment {
    QString fileName;     // reduced to letters, digits, ".", "-" and "_" in the header
    QByteArray mimeType;  // e.g. "text/csv; charset=UTF-8"
    QByteArray data;
};

struct MailMessage {
    QString from;
    QStringList to;
    QString subject;
    QString body;
    QDateTime date;
    QString id;  // unique: the Message-ID's left part
    QList<MailAttachment> attachments;

    QByteArray Render() const;
};
