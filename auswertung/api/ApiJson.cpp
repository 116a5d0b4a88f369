#include "auswertung/api/ApiJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ApiJson {

WebResponse Json(int status, const QJsonValue &value)
{
    WebResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                    : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return response;
}

WebResponse Problem(int status, const QString &kind, const QString &title, const QString &detail, const QJsonObject &extra)
{
    QJsonObject problem = extra;
    problem.insert(QStringLiteral("type"), QLatin1String(ProblemTypePrefix) + kind);
    problem.insert(QStringLiteral("title"), title);
    problem.insert(QStringLiteral("status"), status);
    problem.insert(QStringLiteral("detail"), detail);
    WebResponse response = Json(status, problem);
    response.contentType = "application/problem+json";
    return response;
}

QJsonValue Time(const QDateTime &time)
{
    if (!time.isValid())
        return QJsonValue::Null;
    // With the offset written out, so the text names one moment wherever it is read.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonValue Date(const QDate &date)
{
    return date.isValid() ? QJsonValue(date.toString(Qt::ISODate)) : QJsonValue::Null;
}

}  // namespace ApiJson
