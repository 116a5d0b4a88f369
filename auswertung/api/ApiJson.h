#pragma once
// The API's answers: JSON bodies, problems as application/problem+json (RFC 9457) with
// a German title and detail, and times as RFC 3339 texts with the service's offset.

#include "auswertung/http/WebTypes.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace ApiJson {

WebResponse Json(int status, const QJsonValue &value);

// kind: the problem's short name ("schluessel-fehlt"); its type is
// "urn:schwellwacht:problem:" and the kind. extra: more members of the problem object.
WebResponse Problem(int status, const QString &kind, const QString &title, const QString &detail, const QJsonObject &extra = {});

constexpr auto ProblemTypePrefix = "urn:schwellwacht:problem:";

// "2027-02-03T07:00:00+01:00"; null for an invalid time.
QJsonValue Time(const QDateTime &time);
// "2027-02-03"; null for an invalid date.
QJsonValue Date(const QDate &date);

}  // namespace ApiJson
