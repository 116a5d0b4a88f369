#pragma once
// The running service: the web app behind the HTTP layer, with its worker pools. A
// request is planned on the HTTP thread (route, session, body limit); its work then runs
// where the route says: directly, on the login threads, or on the database threads of the
// quick pages or of the long reports, each thread with its own read-only connection, or
// on the master-data threads with the connections of the [Stammdaten] account.
// A streamed body is written by the worker into a pipe that the HTTP thread sends from.

#include "auswertung/AuswertungApp.h"
#include "auswertung/http/HttpServer.h"
#include "auswertung/http/WorkerPool.h"
#include "auswertung/metriken/RequestMeter.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <set>

class AuswertungService : public HttpHandler {
public:
    explicit AuswertungService(const AuswertungSettings &settings);
    ~AuswertungService() override;

    // Listens, with HTTPS when the settings name a certificate.
    bool Listen(const QHostAddress &address, quint16 port);
    QString ErrorText() const { return m_error.isEmpty() ? m_server.ErrorText() : m_error; }
    // Reads the HTTPS certificate and key again (SIGHUP): new connections get the new
    // ones, open connections and sessions go on. False with the reason in problem (the
    // certificate in use stays).
    bool ReloadCertificate(QString &problem);
    // Listen failed on the certificate or key (not on the address).
    bool CertificateProblem() const { return !m_error.isEmpty(); }
    // Ends every stream, lets running jobs finish, closes every connection.
    void Stop();

    AuswertungApp &App() { return m_app; }
    HttpLimits Limits() const { return m_limits; }

    BodyRule BodyLimit(const WebRequest &request) override;
    void Answer(WebRequest request, Reply reply) override;
    WebResponse Refusal(int status, const WebRequest &request) override;

    // What the service tells /metrics about itself.
    ServiceFigures Figures() const;

private:
    WorkerPool *poolFor(Lane lane);
    bool beginLogin(const QString &address);
    void endLogin(const QString &address);
    void runStreamed(WebResponse response, const Reply &reply);

    AuswertungApp m_app;
    RequestMeter m_meter;
    qint64 m_startedAt = 0;
    HttpLimits m_limits;
    WorkerPool m_login;
    WorkerPool m_pages;
    WorkerPool m_reports;
    std::unique_ptr<WorkerPool> m_masterData;  // only when [Stammdaten] names an account
    HttpServer m_server;
    QString m_error;

    std::mutex m_mutex;
    QHash<QString, int> m_loginsInFlight;  // per address
    std::set<std::shared_ptr<BodyPipe>> m_pipes;
    bool m_stopping = false;
};
