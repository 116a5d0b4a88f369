#pragma once
// The routes of the JSON API and of /metrics in one table (ApiRoute): OpenApiDocument
// builds /api/v1/openapi.json from this table alone, so the document and the routes
// cannot part.

#include "auswertung/api/ApiRoute.h"

#include <QList>
#include <QStringList>

namespace ApiRoutes {

const QList<ApiRoute> &All();
// The route for the method and path, with the values of its {…} segments; nullptr when
// none. allowed: the methods the path takes (for 405).
const ApiRoute *Find(const QByteArray &method, const QString &path, QStringList *pathValues = nullptr, QStringList *allowed = nullptr);

}  // namespace ApiRoutes
