#include "auswertung/api/ApiUseLog.h"

#include "auswertung/api/ApiRoute.h"
#include "auswertung/queries/AccessLog.h"

Q_LOGGING_CATEGORY(lcApi, "schwellwacht.api")

namespace ApiUseLog {

void Record(const ApiCall &call, const ApiRoute &route, int status)
{
    QString person;
    if (call.personShown > 0)
        person = QStringLiteral(" (Mitarbeiter Nr. %1)").arg(call.personShown);
    qCInfo(lcApi).noquote() << "API:" << call.caller << "von" << call.request.remoteAddress << route.method << route.path << "→" << status
                            << person;
}

QString UserOf(const ApiCall &call)
{
    return QStringLiteral("api:") + call.caller;
}

void RecordView(const ApiCall &call, const QString &was, int mitarbeiterId, const QString &umfang)
{
    AccessLog::Write(*call.database, AccessEntry{call.now, UserOf(call), was, mitarbeiterId, umfang});
    call.personShown = mitarbeiterId;
}

}  // namespace ApiUseLog
