#pragma once
// The HTTP layer, on libmicrohttpd: one thread that accepts, reads and writes every
// connection (epoll) and never waits for anything but sockets. It keeps requests bounded
// before the service sees them: request line and headers (413/414/431), the body of each
// route (413 from the announced length, before a byte of it is read), the bodies of all
// requests together (503), open connections in
// total and per address, an idle time-out and deadlines for headers and body
// (ConnectionWatch). A large upload goes to disk instead of memory (BodyRule). "Connection: close" and HTTP/1.0 close the connection after the answer.
//
// A complete request goes to the handler, which answers at once or later from any
// thread; meanwhile the connection sleeps (suspended) and costs the thread nothing.
// A streamed body comes through a BodyPipe and is sent as it is made.

#include "auswertung/http/BodyPipe.h"
#include "auswertung/http/WebTypes.h"

#include <QHostAddress>

#include <functional>
#include <memory>

struct HttpLimits {
    int maxConnections = 4000;          // open connections in total
    int maxConnectionsPerAddress = 64;  // 0: no limit (behind a proxy)
    int idleSeconds = 30;               // a connection that sends and takes nothing is closed
    int headerSeconds = 10;             // request line and headers must be complete within
    int bodySeconds = 30;               // a body must be complete within
    int headerBytes = 16 * 1024;        // request line and headers together, at most
    // The bodies of all requests being read or answered, together, at most: beyond it a
    // request is refused (503) before a byte of its body is read.
    qint64 bodyBytesInFlight = 256 * 1024 * 1024;
    // The same for the bodies written to disk (BodyRule::spool), and where they go.
    qint64 spooledBytesInFlight = 4LL * 1024 * 1024 * 1024;
    QString spoolFolder;  // empty: the system's folder for temporary files
};

// How a request's body is taken: at most maxBytes, in memory or, for the few routes that
// take archives, written to disk as it arrives (WebRequest::bodyFile). A body on disk has
// no deadline for the whole of it, only for each pause (bodySeconds without a byte).
struct BodyRule {
    qint64 maxBytes = 0;
    bool spool = false;
};

// An answer for the HTTP layer: the response, and for a streamed body the pipe it comes
// through (the response's `stream` is then already running elsewhere).
struct HttpAnswer {
    WebResponse response;
    std::shared_ptr<BodyPipe> pipe;
};

class HttpHandler {
public:
    using Reply = std::function<void(HttpAnswer)>;
    virtual ~HttpHandler() = default;
    // Once the headers are in: how large this request's body may be, and where it goes.
    virtual BodyRule BodyLimit(const WebRequest &request) = 0;
    // The complete request. reply must be called exactly once, now or later, from any thread.
    virtual void Answer(WebRequest request, Reply reply) = 0;
    // The page for a request the HTTP layer refuses itself (413, 503).
    virtual WebResponse Refusal(int status, const WebRequest &request) = 0;
};

class HttpServer {
public:
    HttpServer(HttpHandler &handler, const HttpLimits &limits);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Starts listening; false with the reason in ErrorText(). https: TLS on every
    // connection, with the credentials installed (TlsCredentials::Install).
    bool Listen(const QHostAddress &address, quint16 port, bool https = false);
    // Closes every connection; the handler's pending replies must have come before.
    void Stop();
    QString ErrorText() const { return m_error; }

    int OpenConnections() const;
    long CutOffConnections() const;

    // Raises this process's limit of open files to its hard limit (at most 65536), so
    // connections, not descriptors, run out first. The limit now in force.
    static int RaiseDescriptorLimit();

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_error;
};
