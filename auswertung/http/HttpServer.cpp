/*
 * Runs the HTTP layer on libmicrohttpd, whose thread calls the static callbacks of Private;
 * Private holds the limits, the body budgets and the deadline watch. notifyConnection creates a
 * ConnectionState for each connection, keeping the socket and the raw target recorded by
 * logTarget. For each request, begin creates a shared RequestState once the headers are in. access
 * feeds it the body and dispatch hands it to the handler. completed releases it. The handler's
 * answer comes at once or resumes the suspended connection later, and queueAnswer turns it into a
 * library response, either copied or read from a BodyPipe.
 */
#include "auswertung/http/HttpServer.h"

#include "auswertung/http/ConnectionWatch.h"
#include "auswertung/http/SpooledBody.h"
#include "auswertung/http/TlsCredentials.h"

#include <QDebug>
#include <QDir>
#include <QUrl>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

using Seconds = std::chrono::seconds;

// What the library keeps per connection (socket context): the socket for the deadline
// watch and the raw request target of the request being read.
struct ConnectionState {
    int socket = -1;
    // Still percent-encoded and with its query; begin splits it at the first '?'.
    QByteArray rawTarget;
};

// One request, shared by the HTTP thread and the thread that answers it.
struct RequestState {
    MHD_Connection *connection = nullptr;
    WebRequest request;
    // From the handler's BodyRule; access checks each piece's running total against it.
    qint64 bodyLimit = 0;
    qint64 reserved = 0;  // of the budget for bodies in flight (of the one for disk when spooled)
    bool spool = false;
    qint64 received = 0;        // bytes of the body so far
    qint64 lastDeadlineAt = 0;  // received when the pause deadline was last pushed on
    // Set once the handler has the request, or once begin has queued a refusal. Later calls of
    // access then only look for the answer.
    bool dispatched = false;

    // Guards answer and suspended. The reply callback sets them from the handler's thread while
    // access reads them on the HTTP thread.
    std::mutex mutex;
    std::optional<HttpAnswer> answer;
    // True only while access has suspended the connection to wait, so the reply resumes it only
    // then.
    bool suspended = false;
};
using RequestHandle = std::shared_ptr<RequestState>;

// The reader of a streamed body, owned by the library's response object.
struct StreamReader {
    // Shared with the producer, which keeps writing into it.
    std::shared_ptr<BodyPipe> pipe;
    MHD_Connection *connection = nullptr;
};

QString clientAddress(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    QHostAddress address(info->client_addr);
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    return address.toString();
}

enum MHD_Result collectHeader(void *cls, enum MHD_ValueKind, const char *key, const char *value)
{
    auto *headers = static_cast<QList<QPair<QByteArray, QByteArray>> *>(cls);
    // A header without a value is kept as empty, not dropped.
    headers->append({QByteArray(key), QByteArray(value ? value : "")});
    return MHD_YES;
}

ssize_t readStream(void *cls, uint64_t, char *buffer, size_t max)
{
    auto *reader = static_cast<StreamReader *>(cls);
    size_t copied = 0;
    MHD_Connection *connection = reader->connection;
    // The pipe calls the suspend inside its lock, so a Write cannot resume the connection before
    // it is suspended.
    switch (reader->pipe->Read(buffer, max, copied, [connection] { MHD_suspend_connection(connection); })) {
        case BodyPipe::ReadResult::Data:
            return ssize_t(copied);
        case BodyPipe::ReadResult::Empty:
            return 0;  // the connection sleeps until the pipe wakes it
        case BodyPipe::ReadResult::End:
            return MHD_CONTENT_READER_END_OF_STREAM;
        case BodyPipe::ReadResult::Broken:
            // The producer closed without finishing; the library ends the response with an error,
            // not as a complete stream.
            break;
    }
    return MHD_CONTENT_READER_END_WITH_ERROR;
}

void freeStream(void *cls)
{
    auto *reader = static_cast<StreamReader *>(cls);
    // The library frees the reader when the response ends or the connection drops. Abandoning the
    // pipe makes the producer's next Write return false instead of waiting for room no reader will
    // make.
    reader->pipe->Abandon();
    delete reader;
}

// Hands the answer to the library: headers, and the body as a copy or through its pipe.
enum MHD_Result queueAnswer(MHD_Connection *connection, HttpAnswer &answer)
{
    const WebResponse &response = answer.response;
    MHD_Response *out = nullptr;
    if (answer.pipe) {
        auto *reader = new StreamReader{answer.pipe, connection};
        // Resumes the connection that readStream suspended on an empty pipe.
        answer.pipe->SetWake([connection] { MHD_resume_connection(connection); });
        // No length is known ahead; the library asks for blocks of up to 64 KiB.
        out = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024, &readStream, reader, &freeStream);
        if (!out)
            freeStream(reader);
    } else {
        // MUST_COPY makes the library keep its own copy, so the answer may be destroyed once this
        // returns.
        out = MHD_create_response_from_buffer(size_t(response.body.size()), const_cast<char *>(response.body.constData()),
                                              MHD_RESPMEM_MUST_COPY);
    }
    if (!out)
        return MHD_NO;
    MHD_add_response_header(out, "Content-Type", response.contentType.constData());
    for (const auto &header : response.headers)
        MHD_add_response_header(out, header.first.constData(), header.second.constData());
    const enum MHD_Result queued = MHD_queue_response(connection, unsigned(response.status), out);
    // The queued connection holds its own reference to the response, so this only drops the local
    // one.
    MHD_destroy_response(out);
    return queued;
}

qint64 announcedLength(MHD_Connection *connection, bool &chunked)
{
    const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char *encoding = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    // Any Transfer-Encoding header counts as chunked.
    chunked = encoding != nullptr;
    bool ok = false;
    // A missing or unparsable Content-Length gives 0. Only the running total checked in access
    // then limits the body.
    const qint64 value = length ? QByteArray(length).trimmed().toLongLong(&ok) : 0;
    return ok ? value : 0;
}

}  // namespace

struct HttpServer::Private {
    HttpHandler &handler;
    HttpLimits limits;
    MHD_Daemon *daemon = nullptr;
    ConnectionWatch watch;
    // Counts every message, so only the first hundred are written.
    std::atomic<int> loggedMessages{0};
    // Reserved bytes of bodies in memory and on disk. Each count is checked against its budget in
    // reserve and given back in completed.
    std::atomic<qint64> bodyBytesInFlight{0};
    std::atomic<qint64> spooledBytesInFlight{0};

    Private(HttpHandler &h, const HttpLimits &l) : handler(h), limits(l) {}

    static void notifyConnection(void *cls, MHD_Connection *connection, void **socketContext, enum MHD_ConnectionNotificationCode code)
    {
        auto *self = static_cast<Private *>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            // Held in the library's socket context until the connection ends; the else branch
            // deletes it.
            auto *state = new ConnectionState;
            if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                state->socket = info->connect_fd;
            *socketContext = state;
            // The first deadline covers the request line and headers.
            self->watch.Opened(connection, state->socket, Seconds(self->limits.headerSeconds));
        } else {
            // The library still holds the socket here; after this it closes it.
            self->watch.Closed(connection);
            delete static_cast<ConnectionState *>(*socketContext);
            *socketContext = nullptr;
        }
    }

    static void *logTarget(void *, const char *target, MHD_Connection *connection)
    {
        // The library passes the target before decoding it; begin takes path and query from this
        // copy.
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT))
            if (auto *state = static_cast<ConnectionState *>(info->socket_context))
                state->rawTarget = QByteArray(target);
        // The return value becomes the request's first context in the library; null keeps access's
        // empty-context test leading to begin.
        return nullptr;
    }

    static void completed(void *cls, MHD_Connection *connection, void **context, enum MHD_RequestTerminationCode)
    {
        auto *self = static_cast<Private *>(cls);
        if (auto *handle = static_cast<RequestHandle *>(*context)) {
            ((*handle)->spool ? self->spooledBytesInFlight : self->bodyBytesInFlight) -= (*handle)->reserved;
            delete handle;
        }
        *context = nullptr;
        // Kept alive for the next request: its headers get the usual time, after the idle time.
        self->watch.SetDeadline(connection, Seconds(self->limits.idleSeconds + self->limits.headerSeconds));
    }

    static void log(void *cls, const char *format, va_list arguments)
    {
        auto *self = static_cast<Private *>(cls);
        // An attack can make the library complain for every connection: the first lines are enough.
        if (self->loggedMessages.fetch_add(1) >= 100)
            return;
        // Longer messages are cut to 511 characters.
        char text[512];
        vsnprintf(text, sizeof text, format, arguments);
        qWarning().noquote() << "Auswertung: HTTP:" << QByteArray(text).trimmed();
    }

    static enum MHD_Result access(void *cls, MHD_Connection *connection, const char *, const char *method, const char *, const char *upload,
                                  size_t *uploadSize, void **context)
    {
        auto *self = static_cast<Private *>(cls);
        // The first call for a request comes with an empty context, once the headers are in.
        if (!*context)
            return self->begin(connection, method, context);
        RequestState &state = **static_cast<RequestHandle *>(*context);
        // Body pieces arrive while uploadSize is nonzero; setting it to 0 tells the library the
        // piece was taken.
        if (*uploadSize > 0) {
            const qint64 size = state.received + qint64(*uploadSize);
            // An announced length over the limit was already refused in begin; this catches
            // chunked bodies and bodies that grow beyond their announcement.
            if (size > state.bodyLimit) {
                // A body without announced length ran over the limit: the connection ends here.
                qWarning().noquote() << "Auswertung: Anfrage von" << state.request.remoteAddress << "an" << state.request.path
                                     << "abgebrochen: Inhalt über" << state.bodyLimit << "Bytes.";
                return MHD_NO;
            }
            // Only the growth beyond the current reservation is reserved. A chunked body with
            // nothing reserved takes 4 KiB, then 2 KiB more for pieces of 4 and 2 KiB.
            if (size > state.reserved && !self->reserve(state, size - state.reserved)) {
                qWarning().noquote() << "Auswertung: Anfrage von" << state.request.remoteAddress << "an" << state.request.path
                                     << "abgebrochen: zu viele Inhalte gleichzeitig in Arbeit.";
                return MHD_NO;
            }
            if (state.spool) {
                if (!state.request.bodyFile->Append(upload, qint64(*uploadSize))) {
                    qWarning().noquote() << "Auswertung: Anfrage von" << state.request.remoteAddress << "an" << state.request.path
                                         << "abgebrochen: der Inhalt lässt sich nicht auf die Platte schreiben (voll?).";
                    return MHD_NO;
                }
                // Only pauses are limited: a gigabyte takes its time on a slow line.
                if (size - state.lastDeadlineAt >= 1024 * 1024) {
                    // The deadline moves on once per MiB received, so a client that sends less
                    // than 1 MiB within bodySeconds is cut.
                    state.lastDeadlineAt = size;
                    self->watch.SetDeadline(connection, Seconds(self->limits.bodySeconds));
                }
            } else {
                state.request.body.append(upload, qsizetype(*uploadSize));
            }
            state.received = size;
            *uploadSize = 0;
            return MHD_YES;
        }
        // Reached on the call without data, when the body is complete. Finish runs only before
        // dispatch, because later calls come from resumes.
        if (!state.dispatched && state.spool && !state.request.bodyFile->Finish()) {
            qWarning().noquote() << "Auswertung: Anfrage von" << state.request.remoteAddress << "an" << state.request.path
                                 << "abgebrochen: der Inhalt auf der Platte lässt sich nicht lesen.";
            return MHD_NO;
        }
        if (!state.dispatched)
            self->dispatch(connection, *static_cast<RequestHandle *>(*context));
        // Under the request's lock, a reply is either already here or will find suspended set and
        // resume the connection.
        std::unique_lock lock(state.mutex);
        if (!state.answer) {
            state.suspended = true;
            // Once resumed, the library calls access again, and that call takes the stored answer.
            MHD_suspend_connection(connection);
            return MHD_YES;
        }
        // The answer is moved out and the lock released before queueing, so the reply callback
        // never waits on the library.
        HttpAnswer answer = std::move(*state.answer);
        state.answer.reset();
        lock.unlock();
        return queueAnswer(connection, answer);
    }

    // The headers are complete: the request takes shape, its body is limited.
    enum MHD_Result begin(MHD_Connection *connection, const char *method, void **context)
    {
        auto handle = std::make_shared<RequestState>();
        handle->connection = connection;
        WebRequest &request = handle->request;
        request.method = QByteArray(method).toUpper();
        QByteArray target;
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT))
            if (auto *state = static_cast<ConnectionState *>(info->socket_context))
                target = state->rawTarget;
        const qsizetype question = target.indexOf('?');
        // Only the path is decoded; the query stays encoded for FormFields. "/a%20b?x=1" gives
        // path "/a b" and query "x=1".
        request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);
        request.remoteAddress = clientAddress(connection);
        // The handler sees headers and address, but no body yet.
        const BodyRule rule = handler.BodyLimit(request);
        handle->bodyLimit = rule.maxBytes;
        handle->spool = rule.spool;
        *context = new RequestHandle(handle);

        bool chunked = false;
        const qint64 length = announcedLength(connection, chunked);
        // Checked before reserving, so a body announced too large takes nothing from the budget.
        if (length > handle->bodyLimit) {
            // Refused before a byte of the body is read; the library then closes the connection.
            qWarning().noquote() << "Auswertung: Anfrage von" << request.remoteAddress << "an" << request.path << "abgelehnt:" << length
                                 << "Bytes Inhalt, erlaubt" << handle->bodyLimit << "Bytes.";
            // Keeps later calls of access from handing the refused request to the handler.
            handle->dispatched = true;
            HttpAnswer refusal{handler.Refusal(413, request), nullptr};
            refusal.response.AddHeader("Connection", "close");
            return queueAnswer(connection, refusal);
        }
        // A chunked body has no length here and reserves nothing yet; access reserves it piece by
        // piece.
        if (length > 0 && !reserve(*handle, length)) {
            qWarning().noquote() << "Auswertung: Anfrage von" << request.remoteAddress << "an" << request.path << "abgelehnt:"
                                 << "zu viele Inhalte gleichzeitig in Arbeit.";
            handle->dispatched = true;
            HttpAnswer refusal{handler.Refusal(503, request), nullptr};
            refusal.response.AddHeader("Connection", "close");
            return queueAnswer(connection, refusal);
        }
        if (handle->spool) {
            request.bodyFile = SpooledBody::Create(limits.spoolFolder.isEmpty() ? QDir::tempPath() : limits.spoolFolder);
            if (!request.bodyFile) {
                qWarning().noquote() << "Auswertung: Anfrage von" << request.remoteAddress << "an" << request.path << "abgelehnt:"
                                     << "keine Datei für den Inhalt im Ordner für vorläufige Dateien.";
                // The reservation made just above is given back by completed, like that of every
                // other request.
                handle->dispatched = true;
                HttpAnswer refusal{handler.Refusal(503, request), nullptr};
                refusal.response.AddHeader("Connection", "close");
                return queueAnswer(connection, refusal);
            }
        }
        // Zero clears the deadline for a request without a body, which dispatch takes at once.
        watch.SetDeadline(connection, length > 0 || chunked ? Seconds(limits.bodySeconds) : Seconds::zero());
        return MHD_YES;
    }

    // Takes bytes of the budget for bodies in flight for the request; false when they are
    // not there (nothing taken).
    bool reserve(RequestState &state, qint64 bytes)
    {
        std::atomic<qint64> &inFlight = state.spool ? spooledBytesInFlight : bodyBytesInFlight;
        const qint64 budget = state.spool ? limits.spooledBytesInFlight : limits.bodyBytesInFlight;
        // Adding first and taking back on overflow keeps racing requests from both using the same
        // room. With a budget of 256 MiB, 250 MiB in flight and 10 MiB asked, 260 > 256, so the 10
        // are given back.
        const qint64 before = inFlight.fetch_add(bytes);
        if (before + bytes > budget) {
            inFlight -= bytes;
            return false;
        }
        // Counted per request, so completed returns exactly what this request took.
        state.reserved += bytes;
        return true;
    }

    // The body is complete: the request goes to the handler, which answers now or later.
    void dispatch(MHD_Connection *connection, const RequestHandle &handle)
    {
        handle->dispatched = true;
        // Zero clears the deadline while the handler works.
        watch.SetDeadline(connection, Seconds::zero());
        // The socket stays open until the answer has gone: the library closes it only after.
        int socket = -1;
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            socket = info->connect_fd;
        if (socket >= 0)
            handle->request.clientGone = [socket] {
                // poll with a zero timeout returns at once; POLLRDHUP reports that the client shut
                // down its side.
                pollfd check{socket, POLLRDHUP, 0};
                return ::poll(&check, 1, 0) > 0 && (check.revents & (POLLRDHUP | POLLHUP | POLLERR));
            };
        // The reply captures the shared handle, so the state outlives completed until the reply
        // has run.
        handler.Answer(handle->request, [handle](HttpAnswer answer) {
            std::lock_guard lock(handle->mutex);
            handle->answer = std::move(answer);
            // If access has not suspended yet, the answer is only stored; access finds it under
            // the same lock and queues it.
            if (handle->suspended) {
                handle->suspended = false;
                MHD_resume_connection(handle->connection);
            }
        });
    }
};

HttpServer::HttpServer(HttpHandler &handler, const HttpLimits &limits) : d(std::make_unique<Private>(handler, limits)) {}

HttpServer::~HttpServer()
{
    Stop();
}

bool HttpServer::Listen(const QHostAddress &address, quint16 port, bool https)
{
    sockaddr_storage storage{};
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (https && !MHD_is_feature_supported(MHD_FEATURE_TLS)) {
        m_error = QStringLiteral("libmicrohttpd ist ohne TLS gebaut");
        return false;
    }
    if (https)
        flags |= MHD_USE_TLS;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // Q_IPV6ADDR already holds the bytes in network order, so they are copied as they are; the
        // IPv4 value needs htonl.
        std::memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
        flags |= MHD_USE_IPv6;
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
    }
    const HttpLimits &limits = d->limits;
    // The library's memory per connection holds the request line and headers and its
    // buffers for reading and writing; half of it is left for the headers.
    const size_t memory = size_t(std::max(8 * 1024, limits.headerBytes) * 2);
    // HTTPS: TLS 1.2 and 1.3 only, the certificate from the callback (renewed while running).
    static char priorities[] = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
    MHD_OptionItem tlsOptions[] = {{MHD_OPTION_HTTPS_PRIORITIES, 0, priorities},
                                   {MHD_OPTION_HTTPS_CERT_CALLBACK, 0, TlsCredentials::Callback()},
                                   {MHD_OPTION_END, 0, nullptr}};
    // An empty option array lets one start call serve both HTTP and HTTPS.
    MHD_OptionItem noOptions[] = {{MHD_OPTION_END, 0, nullptr}};
    // clang-format off
    d->daemon = MHD_start_daemon(flags, port, nullptr, nullptr, &Private::access, d.get(),
        // The logger first, so that the library's messages about the other options reach it too.
        MHD_OPTION_EXTERNAL_LOGGER, &Private::log, d.get(),
        MHD_OPTION_SOCK_ADDR, &storage,
        MHD_OPTION_CONNECTION_LIMIT, unsigned(limits.maxConnections),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(std::max(0, limits.maxConnectionsPerAddress)),
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(limits.idleSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory,
        MHD_OPTION_NOTIFY_COMPLETED, &Private::completed, d.get(),
        MHD_OPTION_NOTIFY_CONNECTION, &Private::notifyConnection, d.get(),
        MHD_OPTION_URI_LOG_CALLBACK, &Private::logTarget, d.get(),
        MHD_OPTION_ARRAY, https ? tlsOptions : noOptions,
        MHD_OPTION_END);
    // clang-format on
    if (!d->daemon) {
        m_error = QStringLiteral("Port belegt, Adresse nicht vorhanden oder keine Berechtigung");
        return false;
    }
    return true;
}

void HttpServer::Stop()
{
    // A second call finds no daemon and does nothing; the destructor relies on that.
    if (d->daemon) {
        MHD_stop_daemon(d->daemon);
        d->daemon = nullptr;
    }
}

int HttpServer::OpenConnections() const
{
    if (!d->daemon)
        return 0;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(d->daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    // 0 also when the library cannot say.
    return info ? int(info->num_connections) : 0;
}

long HttpServer::CutOffConnections() const
{
    return d->watch.CutOff();
}

int HttpServer::RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // A hard limit of 1048576 gives 65536; a hard limit of 4096 gives 4096.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
        // The limit is read back, so the value returned is the one in force even if setrlimit
        // failed.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // Capped at 2^30 so it fits an int when the limit is unlimited.
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 30));
}
