/*
 * Sends one rendered message through a libcurl easy handle. The recipients go in an slist, the
 * body is fed from an in-memory buffer by a read callback, TLS is required, and the time-outs come
 * from the header constants. The result is empty on success, or a German line built from libcurl's
 * error text.
 */
#include "auswertung/meldungen/SmtpSender.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace SmtpSender {

namespace {

// Holds the rendered message and how far libcurl has read into it.
struct Upload {
    QByteArray data;
    qsizetype position = 0;
};

// Copies at most size*count bytes per call. Once position reaches the end it returns 0, which
// tells libcurl the upload is over.
size_t readChunk(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<Upload *>(userData);
    const size_t room = size * count;
    const size_t left = size_t(upload->data.size() - upload->position);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->position, n);
    upload->position += qsizetype(n);
    return n;
}

void globalInit()
{
    static std::once_flag once;
    // curl_global_init must not run concurrently with other libcurl calls, so it runs once per
    // process.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

QString Send(const MailSettings &settings, const MailMessage &message)
{
    globalInit();
    // The handle is cleaned up on every return path.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return QStringLiteral("libcurl ließ sich nicht starten.");
    CURL *c = curl.get();

    const QByteArray url = settings.server.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // MAIL FROM and RCPT TO take addresses in angle brackets. Sender and recipients are converted
    // as Latin-1.
    const QByteArray from = "<" + settings.sender.toLatin1() + ">";
    const QByteArray ca = settings.caFile.toUtf8();
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(nullptr, &curl_slist_free_all);
    for (const QString &to : message.to)
        recipients.reset(curl_slist_append(recipients.release(), ("<" + to.toLatin1() + ">").constData()));
    Upload upload{message.Render()};
    // libcurl writes here on failure. Zero-filling it lets an empty first byte mean that libcurl
    // left no text.
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Only smtp and smtps URLs are accepted; any other scheme fails the transfer.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // No STARTTLS, no mail: the login must never go out in the clear.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // With no user set, no login is attempted.
    if (!settings.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    if (!settings.caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readChunk);
    // libcurl keeps this address, so upload must outlive curl_easy_perform, as it does here.
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(ConnectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(TotalTimeoutSeconds));
    // Keeps libcurl from using signals for its time-outs, which matters because this runs on a
    // worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK)
        return QString();
    const QString detail = QString::fromUtf8(error[0] ? error : curl_easy_strerror(result));
    return QStringLiteral("Mail an %1 nicht gesendet (%2): %3").arg(message.to.join(QStringLiteral(", ")), settings.server, detail);
}

}  // namespace SmtpSender
