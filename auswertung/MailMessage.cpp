/*
 * Renders a MailMessage as SMTP text: fixed headers with a UTC date, the subject as an RFC 2047
 * encoded word, and the body with its line ends made CR LF, then base64-encoded in lines of 76
 * characters.
 */
#include "auswertung/MailMessage.h"

#include <QLocale>

namespace {

QByteArray encodedWord(const QString &text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\r\n";
    return lines;
}

}  // namespace

QByteArray MailMessage::Render() const
{
    // The Message-ID's domain is everything after the first "@" of the sender, or empty when there
    // is none.
    const QString domain = from.section(QLatin1Char('@'), 1);
    QByteArray text;
    text += "Date: " + QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " +0000\r\n";
    text += "From: " + from.toLatin1() + "\r\n";
    text += "To: " + to.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    text += "Message-ID: <" + id.toLatin1() + "@" + domain.toLatin1() + ">\r\n";
    text += "Subject: " + encodedWord(subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "\r\n";
    QString normalised = body;
    // Turning CR LF into LF first keeps "\r\n" from becoming "\r\r\n".
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += base64Lines(normalised.toUtf8());
    return text;
}
