#include "auswertung/api/ApiRoutes.h"

#include "auswertung/api/ApiJson.h"
#include "auswertung/api/MessungenApi.h"
#include "auswertung/api/OpenApiDocument.h"
#include "auswertung/api/PersonenApi.h"
#include "auswertung/api/StationenApi.h"
#include "auswertung/api/StatusApi.h"
#include "auswertung/metriken/MetricsText.h"
#include "auswertung/metriken/ServiceMetrics.h"

#include <QJsonDocument>
#include <QUrl>

namespace ApiRoutes {
namespace {

WebResponse openApi(const ApiCall &)
{
    static const QByteArray document = QJsonDocument(OpenApiDocument::Build(All())).toJson(QJsonDocument::Indented);
    WebResponse response;
    response.contentType = "application/json";
    response.body = document;
    return response;
}

WebResponse metrics(const ApiCall &call)
{
    WebResponse response;
    response.contentType = MetricsText::ContentType;
    response.body = ServiceMetrics::Render(call.database, call.services.Settings(), call.services.Figures(), call.now);
    return response;
}

// clang-format off
const char kOpenApiOperation[] = R"json({
  "operationId": "openapi",
  "summary": "Diese Beschreibung der API (OpenAPI 3.1)",
  "responses": {"200": {"description": "Das OpenAPI-Dokument", "content": {"application/json": {"schema": {"type": "object"}}}}}
})json";

const char kStatusOperation[] = R"json({
  "operationId": "personStatus",
  "summary": "Darf diese Person jetzt eintreten?",
  "description": "Gültiger ESD-Test nach der Regel der Stationen (Kalendertag, [Personenerdung] Gueltigkeit_Stunden oder die Schicht der Abteilung) ohne nicht bestandenes Urteil danach, und bis wann, das letzte Urteil, ob eine Abwesenheit den Tag deckt. Die Personalnummer wird genau verglichen, wie sie ein Ausweisleser liefert. Für ein Drehkreuz: Tür freigeben nur bei darfEintreten = true.",
  "parameters": [{"name": "personalnummer", "in": "path", "required": true, "schema": {"type": "string", "maxLength": 50}}],
  "responses": {
    "200": {"description": "Die Auskunft", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Status"}}}},
    "404": {"description": "Keine aktive Person mit dieser Personalnummer", "content": {"application/problem+json": {"schema": {"$ref": "#/components/schemas/Problem"}}}},
    "409": {"description": "Die Personalnummer tragen mehrere aktive Personen", "content": {"application/problem+json": {"schema": {"$ref": "#/components/schemas/Problem"}}}}
  }
})json";

const char kMessungenOperation[] = R"json({
  "operationId": "messungen",
  "summary": "Alle Urteile der Reihe nach, mit Zeiger",
  "description": "Liefert die Urteile nach dem Zeiger „seit“ in der Reihenfolge ihrer Nummern. Den Zeiger „weiter“ der Antwort beim nächsten Aufruf als „seit“ übergeben: so fehlt keines und keines kommt doppelt. Ein Urteil hinter einer Lücke in den Nummern kommt erst, wenn die Lücke sich nicht mehr füllen kann ([API] NachlaufSekunden).",
  "parameters": [
    {"name": "seit", "in": "query", "required": false, "schema": {"type": "string", "pattern": "^[0-9]+$"}, "description": "„weiter“ der letzten Antwort; ohne: von Anfang an"},
    {"name": "limit", "in": "query", "required": false, "schema": {"type": "integer", "minimum": 1, "maximum": 5000, "default": 500}}
  ],
  "responses": {
    "200": {"description": "Die nächsten Urteile", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Messungen"}}}}
  }
})json";

const char kStationenOperation[] = R"json({
  "operationId": "stationen",
  "summary": "Zustand aller Stationen",
  "description": "Was die Seite Stationen zeigt: je Station die Meldungen ihres Lebenszeichens, ihre Probleme (meldet = über der Schwelle) und die Prüfungen der Testgeräte.",
  "responses": {
    "200": {"description": "Die Stationen", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Stationen"}}}}
  }
})json";

const char kPersonPutOperation[] = R"json({
  "operationId": "personSpeichern",
  "summary": "Eine Person anlegen oder ändern",
  "description": "Wie eine Zeile des HR-Imports: dieselben Prüfungen, dieselbe Speicherung mit Änderungsprotokoll (Herkunft „API“, Benutzer api:Schlüsselname). Eine Person, die so gespeichert wird, ist aktiv. Mit probe=true wird nichts geschrieben.",
  "parameters": [
    {"name": "personalnummer", "in": "path", "required": true, "schema": {"type": "string", "maxLength": 50}},
    {"name": "probe", "in": "query", "required": false, "schema": {"type": "boolean", "default": false}}
  ],
  "requestBody": {"required": true, "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Person"}}}},
  "responses": {
    "200": {"description": "Geändert, unverändert, oder was probe=true ändern würde", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/PersonGespeichert"}}}},
    "201": {"description": "Angelegt", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/PersonGespeichert"}}}},
    "409": {"description": "Die Person wurde gerade von anderer Seite geändert", "content": {"application/problem+json": {"schema": {"$ref": "#/components/schemas/Problem"}}}},
    "413": {"description": "Inhalt größer als [Dienst] HochladenMB", "content": {"application/problem+json": {"schema": {"$ref": "#/components/schemas/Problem"}}}},
    "422": {"description": "Die Person wurde abgelehnt (Grund in detail und abgelehnt)", "content": {"application/problem+json": {"schema": {"$ref": "#/components/schemas/Problem"}}}}
  }
})json";

const char kAbgleichOperation[] = R"json({
  "operationId": "personenAbgleichen",
  "summary": "Alle Personen mit dem Personalsystem abgleichen",
  "description": "Die ganze Liste wie die Datei des HR-Imports: jede Person für sich geprüft und in einer eigenen Transaktion gespeichert; abgelehnte Einträge mit Grund. Wer in der Liste fehlt, wird nur mit abschalten=true abgeschaltet (inaktiv, nicht gelöscht). probe=true zeigt genau, was geschähe, und schreibt nichts. Ein zweiter Lauf mit derselben Liste ändert nichts.",
  "parameters": [
    {"name": "probe", "in": "query", "required": false, "schema": {"type": "boolean", "default": false}},
    {"name": "abschalten", "in": "query", "required": false, "schema": {"type": "boolean", "default": false}}
  ],
  "requestBody": {"required": true, "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Personen"}}}},
  "responses": {
    "200": {"description": "Was geschah (oder bei probe=true geschähe)", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Abgleich"}}}},
    "413": {"description": "Inhalt größer als [Dienst] HochladenMB oder mehr als 100000 Einträge", "content": {"application/problem+json": {"schema": {"$ref": "#/components/schemas/Problem"}}}}
  }
})json";

const char kMetricsOperation[] = R"json({
  "operationId": "metriken",
  "summary": "Metriken für Prometheus",
  "description": "Zustand der Stationen, Urteile des Tages je Abteilung, Zahlen des Dienstes, im Textformat von Prometheus. Mit einem Schlüssel mit metriken:lesen oder von einer Adresse aus [Metriken] Adressen.",
  "responses": {
    "200": {"description": "Die Metriken", "content": {"text/plain": {"schema": {"type": "string"}}}}
  }
})json";

const QList<ApiRoute> kRoutes = {
    // method  path                                        access                   scope                        lane            body             handler
    {"GET",  "/api/v1/openapi.json",                      ApiAccess::Open,         ApiScope::StatusLesen,       ApiLane::Direct, ApiBody::Small, &openApi,                kOpenApiOperation},
    {"GET",  "/api/v1/personen/{personalnummer}/status",  ApiAccess::Key,          ApiScope::StatusLesen,       ApiLane::Read,   ApiBody::Small, &StatusApi::Status,      kStatusOperation},
    {"GET",  "/api/v1/messungen",                         ApiAccess::Key,          ApiScope::MessungenLesen,    ApiLane::Read,   ApiBody::Small, &MessungenApi::Messungen, kMessungenOperation},
    {"GET",  "/api/v1/stationen",                         ApiAccess::Key,          ApiScope::StationenLesen,    ApiLane::Read,   ApiBody::Small, &StationenApi::Stationen, kStationenOperation},
    {"PUT",  "/api/v1/personen/{personalnummer}",         ApiAccess::Key,          ApiScope::PersonenSchreiben, ApiLane::Write,  ApiBody::Large, &PersonenApi::Put,       kPersonPutOperation},
    {"POST", "/api/v1/personen:abgleich",                 ApiAccess::Key,          ApiScope::PersonenSchreiben, ApiLane::Write,  ApiBody::Large, &PersonenApi::Abgleich,  kAbgleichOperation},
    {"GET",  "/metrics",                                  ApiAccess::KeyOrAddress, ApiScope::MetrikenLesen,     ApiLane::Read,   ApiBody::Small, &metrics,                kMetricsOperation},
};
// clang-format on

// The pattern's {…} segments take one non-empty segment of the path each.
bool matches(const QString &pattern, const QString &path, QStringList *values)
{
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = path.split(QLatin1Char('/'));
    if (want.size() != have.size())
        return false;
    QStringList found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want.at(i).startsWith(QLatin1Char('{'))) {
            if (have.at(i).isEmpty())
                return false;
            found << have.at(i);
        } else if (want.at(i) != have.at(i)) {
            return false;
        }
    }
    if (values)
        *values = found;
    return true;
}

}  // namespace

const QList<ApiRoute> &All()
{
    return kRoutes;
}

const ApiRoute *Find(const QByteArray &method, const QString &path, QStringList *pathValues, QStringList *allowed)
{
    const ApiRoute *found = nullptr;
    for (const ApiRoute &route : kRoutes) {
        QStringList values;
        if (!matches(QString::fromLatin1(route.path), path, &values))
            continue;
        const QByteArray wanted(route.method);
        if (allowed)
            *allowed << QString::fromLatin1(route.method) + (wanted == "GET" ? QStringLiteral(", HEAD") : QString());
        if (!found && (method == wanted || (wanted == "GET" && method == "HEAD"))) {
            found = &route;
            if (pathValues)
                *pathValues = values;
        }
    }
    return found;
}

}  // namespace ApiRoutes
