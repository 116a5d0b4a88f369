#pragma once
// The way into the JSON API and /metrics, in front of every route of ApiRoutes: a key
// only as "Authorization: Bearer" (one in the address is refused, and the key is then
// as good as known: the log says to revoke it), checked against the keyring (known, in
// force, from an allowed address, with the route's scope, within its rate), or for
// /metrics an address of [Metriken] Adressen; then the route's handler, and every use on
// record (ApiUseLog). Every refusal and failure is a problem (application/problem+json)
// with a German title and text. Sessions and their cookies count for nothing here.

#include "auswertung/api/ApiRoute.h"
#include "auswertung/http/WebTypes.h"

#include <QString>

class TMyConnection;
struct ApiSettings;

namespace ApiGate {

// Whether the path belongs to the API (or is /metrics).
bool Covers(const QString &path);

struct Plan {
    ApiLane lane = ApiLane::Direct;
    ApiBody body = ApiBody::Small;
};
// Cheap, on the HTTP thread: where the request runs and how large its body may be. A
// request that will be refused without looking at a key (no key, a key in the address,
// no such route) is answered directly, with the small body limit.
Plan PlanOf(const WebRequest &request, const ApiSettings &settings);

// database: the connection of the route's lane (null on Direct, or when the lane has none).
WebResponse Handle(const WebRequest &request, TMyConnection *database, ApiServices &services);

// The key the request brings ("Authorization: Bearer …"); empty when none.
QByteArray BearerOf(const WebRequest &request);

// The route pattern of the request for the service's figures ("/api/v1/personen/{personalnummer}/status");
// empty when the path is no route of the API.
QString RouteLabel(const WebRequest &request);

// The problems for what the service refuses before a route runs.
WebResponse Busy();
WebResponse TooLarge(qint64 limitBytes);

}  // namespace ApiGate
