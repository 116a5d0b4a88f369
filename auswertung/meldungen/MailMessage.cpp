/*
 * Builds the raw SMTP text of a mail: headers with CRLF line ends, the subject as one UTF-8
 * encoded word, and the body and attachments in base64 split into lines. The multipart wrapper is
 * added only when there are attachments.
 */
#include "auswertung/meldungen/MailMessage.h"

#include <QLocale>

namespace {

QByteArray encodedWord(const QString &text)
{
    // The whole subject becomes a single encoded word, however long it is.
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    // Lines of 76 characters, each ending in CRLF, with a shorter last line; empty data gives
    // nothing.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\r\n";
    return lines;
}

// A file name that cannot break out of its header parameter.
QByteArray safeFileName(const QString &name)
{
    QByteArray safe;
    for (const QChar c : name) {
        // A character outside Latin-1 becomes 0, which also falls outside the allowed set;
        // "Bericht März.csv" becomes "Bericht_M_rz.csv".
        const char l = c.toLatin1();
        const bool plain = (l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '.' || l == '-' || l == '_';
        safe += plain ? l : '_';
    }
    return safe.isEmpty() ? QByteArrayLiteral("anhang") : safe;
}

QByteArray textPart(const QString &body)
{
    QString normalised = body;
    // CRLF is first made LF so that existing CRLF pairs are not doubled; then every LF becomes
    // CRLF.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(normalised.toUtf8());
}

}  // namespace

QByteArray MailMessage::Render() const
{
    // The part after "@"; empty when the sender has no "@".
    const QString domain = from.section(QLatin1Char('@'), 1);
    QByteArray text;
    // Converted to UTC and written with the C locale, so day and month names do not depend on the
    // system language.
    text += "Date: " + QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " +0000\r\n";
    text += "From: " + from.toLatin1() + "\r\n";
    text += "To: " + to.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    text += "Message-ID: <" + id.toLatin1() + "@" + domain.toLatin1() + ">\r\n";
    text += "Subject: " + encodedWord(subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    if (attachments.isEmpty())
        return text + textPart(body);
    // No base64 line can hold "-" or "_", so the boundary never appears inside a part.
    const QByteArray boundary = "=_schwellwacht_" + safeFileName(id);
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\n" + textPart(body);
    for (const MailAttachment &a : attachments) {
        const QByteArray name = safeFileName(a.fileName);
        text += "--" + boundary + "\r\n";
        text += "Content-Type: " + (a.mimeType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : a.mimeType) + "; name=\"" + name
                + "\"\r\n";
        text += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        text += "Content-Transfer-Encoding: base64\r\n\r\n";
        text += base64Lines(a.data);
    }
    return text + "--" + boundary + "--\r\n";
}
