/*
 * Gives requests and responses a case-insensitive header lookup that returns the first match. It
 * also turns a streamed response into one byte array and builds a 303 redirect response.
 */
#include "auswertung/http/WebTypes.h"

namespace {

QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return {};
}

}  // namespace

QByteArray WebRequest::Header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

QByteArray WebResponse::Header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

QByteArray WebResponse::WholeBody() const
{
    if (!stream)
        return body;
    struct Collect : BodySink {
        QByteArray data;
        bool Write(const QByteArray &piece) override
        {
            data += piece;
            return true;
        }
    } collect;
    // The stream runs on the calling thread and its pieces are appended in order; its return value
    // is not looked at, so an unfinished stream yields what was written up to that point.
    stream(collect);
    return collect.data;
}

WebResponse WebResponse::Redirect(const QByteArray &location)
{
    // 303: the browser follows with GET, also after a form was posted.
    WebResponse response;
    response.status = 303;
    response.contentType = "text/plain; charset=utf-8";
    response.AddHeader("Location", location);
    return response;
}
