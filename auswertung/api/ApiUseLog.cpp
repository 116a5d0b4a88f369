#include "auswertung/api/ApiUseLog.h"

#include "auswertung/api/ApiRoute.h"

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

}  // namespace ApiUseLog
