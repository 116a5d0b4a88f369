#pragma once
// Every use of a key, with the key's name (never the key) and what it was used for. The
// one place that records it: a line of the service's log (category schwellwacht.api),
// and for a view of one person's data the person's number inside the service (never the
// personnel number: a badge's number may open other doors too).

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcApi)

struct ApiCall;
struct ApiRoute;

namespace ApiUseLog {

// Before the answer goes out: what the route was, who asked, whose data it showed.
void Record(const ApiCall &call, const ApiRoute &route, int status);

}  // namespace ApiUseLog
