#pragma once
// The JSON Schemas (2020-12, as OpenAPI 3.1 uses them) of the API's bodies: what the
// routes' descriptions in ApiRoutes refer to as "#/components/schemas/NAME".

#include <QJsonObject>

namespace ApiSchemas {

QJsonObject Components();

}  // namespace ApiSchemas
