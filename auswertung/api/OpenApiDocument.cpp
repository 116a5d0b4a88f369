#include "auswertung/api/OpenApiDocument.h"

#include "auswertung/api/ApiSchemas.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace OpenApiDocument {
namespace {

QJsonObject problemResponse(const QString &description)
{
    return QJsonObject{
        {QStringLiteral("description"), description},
        {QStringLiteral("content"),
         QJsonObject{{QStringLiteral("application/problem+json"),
                      QJsonObject{{QStringLiteral("schema"),
                                   QJsonObject{{QStringLiteral("$ref"), QStringLiteral("#/components/schemas/Problem")}}}}}}}};
}

// What every route with a key may answer besides its own responses.
void addCommonProblems(QJsonObject &responses, const ApiRoute &route)
{
    const auto add = [&](const char *status, const QString &description) {
        if (!responses.contains(QLatin1String(status)))
            responses.insert(QLatin1String(status), problemResponse(description));
    };
    add("400", QStringLiteral("Anfrage ungültig, z. B. ein Schlüssel in der Adresse statt im Kopf Authorization"));
    if (route.access != ApiAccess::Open) {
        QJsonObject unauthorized = problemResponse(QStringLiteral("Schlüssel fehlt, unbekannt, widerrufen oder abgelaufen"));
        unauthorized.insert(
            QStringLiteral("headers"),
            QJsonObject{{QStringLiteral("WWW-Authenticate"),
                         QJsonObject{{QStringLiteral("schema"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}}}}});
        if (!responses.contains(QStringLiteral("401")))
            responses.insert(QStringLiteral("401"), unauthorized);
        add("403", QStringLiteral("Der Schlüssel hat das Recht nicht oder gilt nicht für diese Adresse"));
        QJsonObject limited = problemResponse(QStringLiteral("Zu viele Anfragen mit diesem Schlüssel; Retry-After nennt die Sekunden"));
        limited.insert(
            QStringLiteral("headers"),
            QJsonObject{{QStringLiteral("Retry-After"),
                         QJsonObject{{QStringLiteral("schema"), QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")}}}}}});
        if (!responses.contains(QStringLiteral("429")))
            responses.insert(QStringLiteral("429"), limited);
    }
    add("503", QStringLiteral("Datenbank nicht erreichbar oder der Dienst ausgelastet"));
}

}  // namespace

QJsonObject Build(const QList<ApiRoute> &routes)
{
    QJsonObject paths;
    for (const ApiRoute &route : routes) {
        QJsonObject operation = QJsonDocument::fromJson(QByteArray(route.operation)).object();
        QJsonObject responses = operation.value(QStringLiteral("responses")).toObject();
        addCommonProblems(responses, route);
        operation.insert(QStringLiteral("responses"), responses);
        if (route.access == ApiAccess::Open) {
            operation.insert(QStringLiteral("security"), QJsonArray());
        } else {
            QJsonArray security{QJsonObject{{QStringLiteral("Schluessel"), QJsonArray{ApiScopes::Text(route.scope)}}}};
            if (route.access == ApiAccess::KeyOrAddress)
                security.append(QJsonObject());  // or from [Metriken] Adressen, without a key
            operation.insert(QStringLiteral("security"), security);
        }
        const QString path = QString::fromLatin1(route.path);
        QJsonObject item = paths.value(path).toObject();
        item.insert(QString::fromLatin1(route.method).toLower(), operation);
        paths.insert(path, item);
    }
    QJsonObject components{{QStringLiteral("schemas"), ApiSchemas::Components()}};
    components.insert(QStringLiteral("securitySchemes"),
                      QJsonObject{{QStringLiteral("Schluessel"),
                                   QJsonObject{{QStringLiteral("type"), QStringLiteral("http")},
                                               {QStringLiteral("scheme"), QStringLiteral("bearer")},
                                               {QStringLiteral("description"),
                                                QStringLiteral("Ein API-Schlüssel (swk_…), angelegt von einem Verwalter unter Stammdaten → "
                                                               "API-Schlüssel, im Kopf „Authorization: Bearer swk_…“ — nie in der "
                                                               "Adresse. Die Rolle nennt das Recht, das der Schlüssel braucht.")}}}});
    return QJsonObject{
        {QStringLiteral("openapi"), QStringLiteral("3.1.0")},
        {QStringLiteral("info"),
         QJsonObject{{QStringLiteral("title"), QStringLiteral("Schwellwacht-Auswertung API")},
                     {QStringLiteral("version"), QStringLiteral("1")},
                     {QStringLiteral("description"),
                      QStringLiteral("Die ESD-Eingangsprüfung für andere Systeme: darf eine Person eintreten, alle Urteile der "
                                     "Reihe nach, der Zustand der Stationen, Personen aus dem Personalsystem. Fehler kommen als "
                                     "application/problem+json mit deutschem Titel und Text.")},
                     {QStringLiteral("license"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Proprietär")},
                                                             {QStringLiteral("identifier"), QStringLiteral("LicenseRef-Proprietary")}}}}},
        {QStringLiteral("servers"), QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("/")}}}},
        {QStringLiteral("security"), QJsonArray{QJsonObject{{QStringLiteral("Schluessel"), QJsonArray()}}}},
        {QStringLiteral("paths"), paths},
        {QStringLiteral("components"), components},
    };
}

}  // namespace OpenApiDocument
