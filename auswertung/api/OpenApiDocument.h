#pragma once
// The OpenAPI 3.1 document of the API, made from the route table: each route's own
// description, its scope as the bearer key's role, the problems every route with a key
// can answer, and the schemas. Served at /api/v1/openapi.json.

#include "auswertung/api/ApiRoute.h"

#include <QJsonObject>
#include <QList>

namespace OpenApiDocument {

QJsonObject Build(const QList<ApiRoute> &routes);

}  // namespace OpenApiDocument
