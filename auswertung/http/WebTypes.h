#pragma once
// One HTTP request and its answer as plain values, so the service's logic runs and is
// tested without a socket; the HTTP front end only converts.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class SpooledBody;

struct WebRequest {
    QByteArray method = "GET";  // upper case
    QString path;               // decoded, without the query
    QByteArray query;           // raw query string, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A body the route keeps on disk (HttpServer: BodyRule::spool); `body` is then empty.
    std::shared_ptr<SpooledBody> bodyFile;
    QString remoteAddress;
    // Whether the client has closed its connection meanwhile (a job that waited for a
    // worker is then not worth doing); not set outside the HTTP layer.
    std::function<bool()> clientGone;

    // Header value by name, ignoring case; empty when absent.
    QByteArray Header(const QByteArray &name) const;
};

// Where a streamed body goes, piece by piece.
class BodySink {
public:
    virtual ~BodySink() = default;
    // Hands a piece on (may wait while the receiver is behind); false when the receiver
    // is gone, and the producer stops.
    virtual bool Write(const QByteArray &piece) = 0;
};

struct WebResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A body too large to hold in memory: when set, it is written by this function on the
    // thread (and with the database connection) that made the response, after the status
    // and headers have gone out; `body` is unused. It returns false when it could not finish
    // (the answer then ends early, so the receiver sees it is incomplete).
    std::function<bool(BodySink &)> stream;

    void AddHeader(const QByteArray &name, const QByteArray &value) { headers.append({name, value}); }
    QByteArray Header(const QByteArray &name) const;
    // The body, with a stream run to its end (for tests and the benchmark).
    QByteArray WholeBody() const;

    static WebResponse Redirect(const QByteArray &location);
};
