#pragma once
// A route of the JSON API and of /metrics: method and path pattern ("{personalnummer}"
// stands for one segment), the scope a key needs, where the work runs, how large a body may
// be, the handler — and the route's description for the OpenAPI document. The table of
// them is ApiRoutes.

#include "auswertung/api/ApiKey.h"
#include "auswertung/http/FormFields.h"
#include "auswertung/http/WebTypes.h"
#include "auswertung/metriken/ServiceFigures.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class ApiKeyring;
class TMyConnection;
class VerdictWatermark;
struct AuswertungSettings;

// What the API needs of the service (AuswertungApp).
class ApiServices {
public:
    virtual const AuswertungSettings &Settings() const = 0;
    virtual const QString &MeasurementTable() const = 0;
    virtual qint64 MonotonicMs() const = 0;
    virtual ApiKeyring &Keyring() = 0;
    virtual VerdictWatermark &Watermark() = 0;
    virtual ServiceFigures Figures() const = 0;

protected:
    ~ApiServices() = default;
};

// Direct: no database (on the HTTP thread); Read: a read-only connection; Write: the
// master-data account's connection.
enum class ApiLane { Direct, Read, Write };
// Small: a few KB ([Dienst] FormularKB); Large: lists of people and photos ([Dienst] HochladenMB).
enum class ApiBody { Small, Large };
// Key: a key with the route's scope; KeyOrAddress: that, or a request from [Metriken]
// Adressen; Open: anyone (the API's description).
enum class ApiAccess { Key, KeyOrAddress, Open };

struct ApiCall {
    ApiServices &services;
    const WebRequest &request;
    QStringList pathValues;  // the {…} segments of the path, in order, decoded
    FormFields query;
    QString caller;           // the key's name, or "Adresse 10.1.2.3"; empty on open routes
    TMyConnection *database;  // the lane's connection; null on Direct
    QDateTime now;
    // Set by a handler that shows one person's data: whose (for the access log).
    mutable int personShown = 0;
};

struct ApiRoute {
    const char *method;
    const char *path;
    ApiAccess access;
    ApiScope scope;  // for ApiAccess::Key and KeyOrAddress
    ApiLane lane;
    ApiBody body;
    WebResponse (*handler)(const ApiCall &call);
    // The OpenAPI operation (JSON): operationId, summary, description, parameters,
    // requestBody, responses. Problems every route can answer (401, 403, 429, 503) are
    // added by the document.
    const char *operation;
};
