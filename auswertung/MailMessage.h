#pragma once
// One alert mail as it goes over SMTP: headers and a plain-text body in UTF-8. Subject
// and body are encoded (RFC 2047 and base64), so no text from a station — its name, a
// door module's message — can add a header or end the message early.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct MailMessage {
    QString from;
    QStringList to;
    QString subject;
    QString body;
    QDateTime date;
    QString id;  // unique: the Message-ID's left part

    QByteArray Render() const;
};
