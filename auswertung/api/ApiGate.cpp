#include "auswertung/api/ApiGate.h"

#include "auswertung/api/ApiJson.h"
#include "auswertung/api/ApiKeyring.h"
#include "auswertung/api/ApiRoutes.h"
#include "auswertung/api/ApiUseLog.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QDebug>
#include <QJsonArray>

namespace ApiGate {
namespace {

// MariaDB's answer to a statement that ran past max_statement_time.
constexpr int kStatementTimeout = 1969;

QByteArray bearerOf(const WebRequest &request)
{
    const QByteArray header = request.Header("Authorization").trimmed();
    if (header.size() < 8 || header.left(7).toLower() != "bearer ")
        return {};
    return header.mid(7).trimmed();
}

// A key (or what looks like one) in the path or the query: it is not taken, whatever it is.
bool keyInAddress(const WebRequest &request)
{
    if (ApiKeySecret::LooksLikeKey(request.path.toUtf8()) || ApiKeySecret::LooksLikeKey(request.query))
        return true;
    const FormFields fields = FormFields::Parse(request.query);
    for (const char *name : {"access_token", "token", "schluessel", "key", "api_key"})
        if (fields.Has(QLatin1String(name)))
            return true;
    return false;
}

bool addressAllowed(const ApiRoute &route, const WebRequest &request, const ApiSettings &settings)
{
    return route.access == ApiAccess::KeyOrAddress && settings.metricsAddresses.Contains(request.remoteAddress);
}

WebResponse unauthorized(const QString &kind, const QString &title, const QString &detail)
{
    WebResponse response = ApiJson::Problem(401, kind, title, detail);
    response.AddHeader("WWW-Authenticate", "Bearer realm=\"schwellwacht\"");
    return response;
}

WebResponse keyInAddressProblem(const WebRequest &request)
{
    // The address of a request may stand in the logs of proxies and browsers: the key is
    // to be taken as known. Neither the address nor the key goes into this log.
    qWarning().noquote() << "Auswertung: API-Anfrage von" << request.remoteAddress
                         << "mit einem Schlüssel in der Adresse abgelehnt. Ein so gesendeter Schlüssel gilt als bekannt: "
                            "bitte widerrufen und einen neuen anlegen.";
    return ApiJson::Problem(400, QStringLiteral("schluessel-in-adresse"), QStringLiteral("Schlüssel in der Adresse"),
                            QStringLiteral("Ein API-Schlüssel gehört in den Kopf „Authorization: Bearer …“, nie in die Adresse; "
                                           "die Anfrage wurde nicht ausgeführt. Ein Schlüssel, der so gesendet wurde, kann in "
                                           "Protokollen stehen: bitte widerrufen und einen neuen anlegen."));
}

WebResponse refusal(const KeyCheck &check, const ApiRoute &route, const WebRequest &request)
{
    using Outcome = KeyCheck::Outcome;
    const QString who = check.name.isEmpty() ? QStringLiteral("(unbekannter Schlüssel)") : QStringLiteral("„%1“").arg(check.name);
    static const char *const reasons[] = {"", "unbekannt", "widerrufen", "abgelaufen", "Adresse nicht erlaubt", "Recht fehlt", ""};
    if (check.outcome != Outcome::Limited)
        qWarning().noquote() << "Auswertung: API-Schlüssel" << who << "von" << request.remoteAddress << "für" << route.method << route.path
                             << "abgelehnt:" << reasons[int(check.outcome)];
    switch (check.outcome) {
        case Outcome::Unknown:
            return unauthorized(QStringLiteral("schluessel-unbekannt"), QStringLiteral("Schlüssel unbekannt"),
                                QStringLiteral("Diesen API-Schlüssel kennt die Auswertung nicht."));
        case Outcome::Revoked:
            return unauthorized(QStringLiteral("schluessel-widerrufen"), QStringLiteral("Schlüssel widerrufen"),
                                QStringLiteral("Der API-Schlüssel %1 wurde widerrufen.").arg(who));
        case Outcome::Expired:
            return unauthorized(QStringLiteral("schluessel-abgelaufen"), QStringLiteral("Schlüssel abgelaufen"),
                                QStringLiteral("Der API-Schlüssel %1 ist abgelaufen.").arg(who));
        case Outcome::Address:
            return ApiJson::Problem(403, QStringLiteral("adresse-nicht-erlaubt"), QStringLiteral("Adresse nicht erlaubt"),
                                    QStringLiteral("Der API-Schlüssel %1 gilt nicht für Anfragen von %2.").arg(who, request.remoteAddress));
        case Outcome::Scope:
            return ApiJson::Problem(
                403, QStringLiteral("recht-fehlt"), QStringLiteral("Recht fehlt"),
                QStringLiteral("Der API-Schlüssel %1 hat das Recht „%2“ nicht.").arg(who, ApiScopes::Text(route.scope)));
        case Outcome::Limited: {
            WebResponse response = ApiJson::Problem(
                429, QStringLiteral("zu-viele-anfragen"), QStringLiteral("Zu viele Anfragen"),
                QStringLiteral("Der API-Schlüssel %1 hat sein Maß an Anfragen je Minute erreicht. Bitte in %2 Sekunden erneut versuchen.")
                    .arg(who)
                    .arg(check.retryAfterSeconds));
            response.AddHeader("Retry-After", QByteArray::number(check.retryAfterSeconds));
            return response;
        }
        case Outcome::Ok:
            break;
    }
    return ApiJson::Problem(500, QStringLiteral("intern"), QStringLiteral("Interner Fehler"), QStringLiteral("Unerwartete Prüfung."));
}

WebResponse databaseProblem(const Exception &e, const ApiServices &services)
{
    const auto *refusal = dynamic_cast<const EMyError *>(&e);
    if (refusal && refusal->ErrorCode() == kStatementTimeout)
        return ApiJson::Problem(
            503, QStringLiteral("abfrage-zu-lang"), QStringLiteral("Abfrage zu lang"),
            QStringLiteral("Die Datenbank hat die Abfrage nach %1 Sekunden abgebrochen.").arg(services.Settings().statementSeconds));
    WebResponse response = ApiJson::Problem(503, QStringLiteral("datenbank"), QStringLiteral("Datenbank nicht erreichbar"),
                                            QStringLiteral("Die Datenbank ist gerade nicht erreichbar oder hat die Abfrage abgelehnt. "
                                                           "Bitte gleich erneut versuchen."));
    response.AddHeader("Retry-After", "5");
    return response;
}

WebResponse run(const ApiRoute &route, const WebRequest &request, const QStringList &values, TMyConnection *database, ApiServices &services)
{
    const ApiSettings &settings = services.Settings().api;
    ApiCall call{services, request, values, FormFields::Parse(request.query), QString(), database, Clock::Now()};
    if (route.access != ApiAccess::Open) {
        const QByteArray key = bearerOf(request);
        if (key.isEmpty()) {
            if (!addressAllowed(route, request, settings))
                return unauthorized(QStringLiteral("schluessel-fehlt"), QStringLiteral("Schlüssel fehlt"),
                                    QStringLiteral("Diese Anfrage braucht einen API-Schlüssel im Kopf „Authorization: Bearer …“ "
                                                   "(anzulegen von einem Verwalter unter Stammdaten → API-Schlüssel)."));
            call.caller = QStringLiteral("Adresse ") + request.remoteAddress;
        } else {
            ApiKeyring &keyring = services.Keyring();
            const qint64 nowMs = services.MonotonicMs();
            if (database && keyring.NeedsRefresh(nowMs)) {
                try {
                    keyring.Refresh(*database, nowMs);
                } catch (const Exception &e) {
                    // The keys held a moment ago still count; without any, nothing can be checked.
                    qWarning().noquote() << "Auswertung: API-Schlüssel nicht gelesen –" << DescribeException(e);
                    if (!keyring.Loaded())
                        throw;
                }
            }
            const KeyCheck check = keyring.Check(key, request.remoteAddress, route.scope, call.now, nowMs);
            if (check.outcome != KeyCheck::Outcome::Ok)
                return refusal(check, route, request);
            call.caller = check.name;
        }
    }
    if (route.lane != ApiLane::Direct && !database)
        return ApiJson::Problem(503, QStringLiteral("stammdaten-nicht-eingerichtet"), QStringLiteral("Stammdaten nicht eingerichtet"),
                                QStringLiteral("Für Personen braucht die Auswertung ein eigenes Datenbankkonto (Abschnitt [Stammdaten] "
                                               "in Auswertung.ini)."));
    WebResponse response = route.handler(call);
    if (route.access != ApiAccess::Open)
        ApiUseLog::Record(call, route, response.status);
    return response;
}

}  // namespace

bool Covers(const QString &path)
{
    return path.startsWith(QLatin1String("/api/")) || path == QLatin1String("/metrics");
}

Plan PlanOf(const WebRequest &request, const ApiSettings &settings)
{
    const ApiRoute *route = ApiRoutes::Find(request.method, request.path);
    if (!route || keyInAddress(request))
        return {};
    if (route->access != ApiAccess::Open && bearerOf(request).isEmpty() && !addressAllowed(*route, request, settings))
        return {};
    return Plan{route->lane, route->body};
}

WebResponse Handle(const WebRequest &request, TMyConnection *database, ApiServices &services)
{
    WebResponse response;
    try {
        QStringList values, allowed;
        const ApiRoute *route = ApiRoutes::Find(request.method, request.path, &values, &allowed);
        if (keyInAddress(request)) {
            response = keyInAddressProblem(request);
        } else if (!route && !allowed.isEmpty()) {
            response = ApiJson::Problem(405, QStringLiteral("methode-nicht-erlaubt"), QStringLiteral("Methode nicht erlaubt"),
                                        QStringLiteral("Diese Adresse nimmt %1.").arg(allowed.join(QStringLiteral(", "))));
            response.AddHeader("Allow", allowed.join(QStringLiteral(", ")).toLatin1());
        } else if (!route) {
            response = ApiJson::Problem(404, QStringLiteral("nicht-gefunden"), QStringLiteral("Nicht gefunden"),
                                        QStringLiteral("Diese Adresse gibt es in der API nicht (siehe /api/v1/openapi.json)."));
        } else {
            response = run(*route, request, values, database, services);
        }
    } catch (const Exception &e) {
        // The caller gets a plain German problem; the server's own text goes to the log.
        qWarning().noquote() << "Auswertung: API" << request.method << RouteLabel(request) << "–" << DescribeException(e);
        response = databaseProblem(e, services);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Auswertung: API" << request.method << RouteLabel(request) << "–" << e.what();
        response = ApiJson::Problem(500, QStringLiteral("intern"), QStringLiteral("Interner Fehler"),
                                    QStringLiteral("Die Anfrage konnte nicht bearbeitet werden. Bitte erneut versuchen."));
    }
    if (request.method == "HEAD")
        response.body.clear();
    return response;
}

QString RouteLabel(const WebRequest &request)
{
    QStringList allowed;
    if (const ApiRoute *route = ApiRoutes::Find(request.method, request.path, nullptr, &allowed))
        return QString::fromLatin1(route->path);
    return {};
}

WebResponse Busy()
{
    WebResponse response = ApiJson::Problem(503, QStringLiteral("ausgelastet"), QStringLiteral("Gerade ausgelastet"),
                                            QStringLiteral("Der Dienst bearbeitet gerade sehr viele Anfragen. Bitte in einigen Sekunden "
                                                           "erneut versuchen."));
    response.AddHeader("Retry-After", "5");
    return response;
}

QByteArray BearerOf(const WebRequest &request)
{
    return bearerOf(request);
}

WebResponse TooLarge(qint64 limitBytes)
{
    return ApiJson::Problem(
        413, QStringLiteral("zu-gross"), QStringLiteral("Anfrage zu groß"),
        QStringLiteral("Der Inhalt ist größer, als die Auswertung hier annimmt (höchstens %1 KB).").arg(limitBytes / 1024));
}

}  // namespace ApiGate
