/*
 * Bridges Qt HttpServer to the application. handleRequest copies the method, path, encoded query,
 * headers, body and remote address into a WebRequest and passes it to AuswertungApp::Handle. It
 * then writes the returned status, content type, extra headers and body back on the socket. Every
 * request is answered this way, so handleRequest always returns true.
 */
#include "auswertung/HttpFrontend.h"

#include "auswertung/AuswertungApp.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace {

// Methods outside the seven listed all map to "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        default:
            return "OTHER";
    }
}

}  // namespace

HttpFrontend::HttpFrontend(AuswertungApp &app, QObject *parent) : QAbstractHttpServer(parent), m_app(app) {}

bool HttpFrontend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    WebRequest web;
    web.method = methodName(request.method());
    web.path = request.url().path();
    // The query stays percent-encoded, as Latin-1 bytes, so LoginTarget::Of can append it to a
    // target as it is.
    web.query = request.url().query(QUrl::FullyEncoded).toLatin1();
    web.headers = request.headers();
    web.body = request.body();
    web.remoteAddress = request.remoteAddress().toString();

    const WebResponse response = m_app.Handle(web);

    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    responder.writeHeader("Content-Type", response.contentType);
    for (const auto &header : response.headers)
        responder.writeHeader(header.first, header.second);
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    // For HEAD, Content-Length still gives the full body size while the body written is empty.
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    if (!head)
        responder.writeBody(response.body);
    else
        responder.writeBody(QByteArray());
    return true;
}

void HttpFrontend::missingHandler(const QHttpServerRequest &, QTcpSocket *) {}
