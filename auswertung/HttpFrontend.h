#pragma once
// The thin HTTP layer: Qt HttpServer hands each request over; it becomes a WebRequest for
// the service, whose WebResponse is written back.

#include <QAbstractHttpServer>

class AuswertungApp;

class HttpFrontend : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit HttpFrontend(AuswertungApp &app, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    AuswertungApp &m_app;
};
