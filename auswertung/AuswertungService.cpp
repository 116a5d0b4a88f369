/*
 * Runs the web app behind the HTTP server, with a thread pool for each lane except Direct. The
 * master-data pool exists only when that account is configured. Answer plans each request, wraps
 * the reply so every answer is metered, and either handles it at once or posts it to its lane's
 * pool. Login work is capped per address. A streamed body is written by the worker into a BodyPipe
 * that is handed to the server with the reply. m_mutex guards the per-address login counts, the
 * set of open pipes and the stopping flag, so Stop can abandon pipes that are still being written.
 */
#include "auswertung/AuswertungService.h"

#include "auswertung/http/TlsCredentials.h"
#include "auswertung/queries/ReaderConnection.h"
#include "auswertung/stammdaten/MasterDataConnection.h"
#include "db/MyConnection.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>

namespace {

// Password checks of one address at a time at most; more wait for an answer first.
constexpr int kLoginsPerAddress = 2;
// Jobs that may wait for a thread, per lane, before the service answers "busy".
constexpr int kWaitingLogins = 32;
constexpr int kWaitingPages = 256;
constexpr int kWaitingReports = 16;
constexpr int kWaitingMasterData = 32;

HttpLimits limitsOf(const AuswertungSettings &s)
{
    HttpLimits limits;
    // Descriptors for the database connections, the log and the library stay free.
    const int descriptors = HttpServer::RaiseDescriptorLimit();
    // The reserve is 64 plus two per worker thread. For example, 8 + 2 + 2 workers give 64 + 24 =
    // 88, so with 1024 descriptors at most 936 connections are taken.
    const int reserve = 64 + 2 * (s.workers + s.reportWorkers + s.masterDataWorkers);
    // When the descriptors do not exceed the reserve, the configured maximum is kept unchanged.
    limits.maxConnections = descriptors > reserve ? std::min(s.maxConnections, descriptors - reserve) : s.maxConnections;
    if (limits.maxConnections < s.maxConnections)
        qWarning().noquote() << "Auswertung: Nur" << descriptors << "offene Dateien erlaubt; der Dienst nimmt höchstens"
                             << limits.maxConnections << "Verbindungen an (LimitNOFILE in der Dienst-Unit erhöhen).";
    limits.maxConnectionsPerAddress = s.maxConnectionsPerAddress;
    limits.idleSeconds = s.idleSeconds;
    limits.headerSeconds = s.headerSeconds;
    limits.bodySeconds = s.bodySeconds;
    return limits;
}

}  // namespace

// Each pool's setup lambda captures settings by value, so it keeps its own copy. The login pool's
// setup does nothing to its connections.
AuswertungService::AuswertungService(const AuswertungSettings &settings)
    : m_app(settings),
      m_limits(limitsOf(settings)),
      m_login(QStringLiteral("Anmeldung"), 2, kWaitingLogins, [](TMyConnection &) {}),
      m_pages(QStringLiteral("Seiten"), settings.workers, kWaitingPages,
              [settings](TMyConnection &connection) { ReaderConnection::Configure(settings, connection); }),
      m_reports(QStringLiteral("Berichte"), settings.reportWorkers, kWaitingReports,
                [settings](TMyConnection &connection) { ReaderConnection::Configure(settings, connection); }),
      m_masterData(settings.MasterDataConfigured() ? std::make_unique<WorkerPool>(
                       QStringLiteral("Stammdaten"), settings.masterDataWorkers, kWaitingMasterData,
                       [settings](TMyConnection &connection) { MasterDataConnection::Configure(settings, connection); })
                                                   : nullptr),
      m_server(*this, m_limits)
{
    m_startedAt = QDateTime::currentSecsSinceEpoch();
    // The app reads the service's figures through this callback, which holds this.
    m_app.SetFigures([this] { return Figures(); });
}

ServiceFigures AuswertungService::Figures() const
{
    ServiceFigures figures;
    figures.requests = &m_meter;
    // The cast gives all four elements one pointer type; a null master-data pool is skipped.
    for (const WorkerPool *pool : {&m_login, &m_pages, &m_reports, static_cast<const WorkerPool *>(m_masterData.get())})
        if (pool)
            figures.pools << PoolFigures{pool->Name(), pool->Threads(), pool->Busy(), pool->Waiting()};
    figures.openConnections = m_server.OpenConnections();
    figures.cutOffConnections = m_server.CutOffConnections();
    figures.startedAtSeconds = m_startedAt;
    return figures;
}

AuswertungService::~AuswertungService()
{
    Stop();
}

bool AuswertungService::Listen(const QHostAddress &address, quint16 port)
{
    const AuswertungSettings &settings = m_app.Settings();
    // With HTTPS the certificate loads first; a failure leaves its reason in m_error, which
    // CertificateProblem and ErrorText report.
    if (settings.Https() && !ReloadCertificate(m_error))
        return false;
    return m_server.Listen(address, port, settings.Https());
}

bool AuswertungService::ReloadCertificate(QString &problem)
{
    const AuswertungSettings &settings = m_app.Settings();
    std::shared_ptr<const TlsCredentials> credentials = TlsCredentials::Load(settings.httpsCertificate, settings.httpsKey, problem);
    if (!credentials)
        return false;
    qInfo().noquote() << QStringLiteral("Auswertung: HTTPS mit dem Zertifikat %1 (gültig bis %2).")
                             .arg(settings.httpsCertificate, credentials->ExpiryText());
    // Only a successful load replaces the credentials; after a failure the old ones stay
    // installed.
    TlsCredentials::Install(std::move(credentials));
    return true;
}

void AuswertungService::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag makes a second Stop (for instance from the destructor) return at once.
        if (m_stopping)
            return;
        m_stopping = true;
        // A stream's writer waits for its reader; without one it must end now.
        for (const auto &pipe : m_pipes)
            pipe->Abandon();
    }
    // The pools stop before the server, so running jobs can still hand their answers to it.
    m_login.Stop();
    m_pages.Stop();
    m_reports.Stop();
    if (m_masterData)
        m_masterData->Stop();
    m_server.Stop();
}

WorkerPool *AuswertungService::poolFor(Lane lane)
{
    switch (lane) {
        case Lane::Login:
            return &m_login;
        case Lane::Pages:
            return &m_pages;
        case Lane::Reports:
            return &m_reports;
        case Lane::Stammdaten:
            return m_masterData.get();
        case Lane::Direct:
            break;
    }
    return nullptr;
}

BodyRule AuswertungService::BodyLimit(const WebRequest &request)
{
    const RequestPlan plan = m_app.Plan(request);
    return BodyRule{plan.maxBodyBytes, plan.spoolBody};
}

WebResponse AuswertungService::Refusal(int status, const WebRequest &request)
{
    return m_app.Refusal(status, request);
}

bool AuswertungService::beginLogin(const QString &address)
{
    std::lock_guard lock(m_mutex);
    // operator[] creates a zero count for an address not seen before.
    int &inFlight = m_loginsInFlight[address];
    if (inFlight >= kLoginsPerAddress)
        return false;
    ++inFlight;
    return true;
}

void AuswertungService::endLogin(const QString &address)
{
    std::lock_guard lock(m_mutex);
    // The entry is removed once its count reaches zero, so the hash only holds addresses with
    // logins in progress.
    if (--m_loginsInFlight[address] <= 0)
        m_loginsInFlight.remove(address);
}

void AuswertungService::Answer(WebRequest request, Reply givenReply)
{
    // Every answer is counted under its route's pattern, with the time it took.
    QElapsedTimer timer;
    timer.start();
    // Route label, method and timer are captured now, so each measurement spans from arrival to
    // the answer, including any wait for a thread.
    const Reply reply = [this, givenReply, timer, route = AuswertungApp::RouteLabel(request), method = request.method](HttpAnswer answer) {
        m_meter.Record(route, method, answer.response.status, double(timer.nsecsElapsed()) / 1e9);
        givenReply(std::move(answer));
    };
    const Lane lane = m_app.Plan(request).lane;
    WorkerPool *pool = poolFor(lane);
    // The Direct lane, and the Stammdaten lane when no master-data pool exists, are handled right
    // here on the HTTP thread without a connection.
    if (!pool) {
        reply(HttpAnswer{m_app.Handle(request, nullptr), nullptr});
        return;
    }
    const bool login = lane == Lane::Login;
    // A third concurrent login from one address is answered "busy" at once instead of being
    // queued.
    if (login && !beginLogin(request.remoteAddress)) {
        reply(HttpAnswer{m_app.Busy(request), nullptr});
        return;
    }
    // The job holds copies of the request and the reply, because it runs after Answer has
    // returned.
    const bool posted = pool->Post([this, request, reply, login](TMyConnection *database) {
        // clientGone is optional; only when it is set and reports true is the work skipped.
        if (request.clientGone && request.clientGone()) {
            // Waited for a worker, and whoever asked has gone meanwhile: nothing is done.
            qWarning().noquote() << "Auswertung:" << request.method << AuswertungApp::RouteLabel(request) << "von" << request.remoteAddress
                                 << "– Verbindung getrennt, bevor die Arbeit begann; übersprungen.";
            WebResponse nobody;  // goes nowhere: the connection is closed
            nobody.status = 503;
            reply(HttpAnswer{std::move(nobody), nullptr});
        } else if (!database) {
            reply(HttpAnswer{m_app.Busy(request), nullptr});
        } else {
            WebResponse response = m_app.Handle(request, database);
            if (response.stream)
                runStreamed(std::move(response), reply);
            else
                reply(HttpAnswer{std::move(response), nullptr});
        }
        // Every job that passed beginLogin releases its slot here, whichever branch ran.
        if (login)
            endLogin(request.remoteAddress);
    });
    // When the pool refuses the job, the login slot is released here instead, and the client is
    // told "busy".
    if (!posted) {
        if (login)
            endLogin(request.remoteAddress);
        reply(HttpAnswer{m_app.Busy(request), nullptr});
    }
}

void AuswertungService::runStreamed(WebResponse response, const Reply &reply)
{
    auto pipe = std::make_shared<BodyPipe>();
    {
        std::lock_guard lock(m_mutex);
        // During shutdown the pipe starts out abandoned, so the writer does not wait for a reader.
        // It is still inserted so the erase below finds it.
        if (m_stopping)
            pipe->Abandon();
        m_pipes.insert(pipe);
    }
    // The stream function is taken out of the response so that the reply, sent next with the pipe,
    // carries only the status and headers.
    const std::function<bool(BodySink &)> stream = std::move(response.stream);
    response.stream = nullptr;
    reply(HttpAnswer{std::move(response), pipe});
    bool complete = false;
    try {
        // The stream returns whether it wrote the whole body; an exception leaves complete false.
        complete = stream(*pipe);
    } catch (const std::exception &e) {
        // The status line is out already: the answer ends early, and the receiver sees it.
        qWarning().noquote() << "Auswertung: Ausgabe abgebrochen –" << e.what();
    }
    // Close tells the sending side whether the body ended normally or was cut short.
    pipe->Close(complete);
    std::lock_guard lock(m_mutex);
    // The pipe leaves the set under the lock, so Stop never abandons a pipe that has already
    // finished.
    m_pipes.erase(pipe);
}
