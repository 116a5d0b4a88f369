#pragma once
// Every use of a key, with the key's name (never the key) and what it was used for: a line
// of the service's log (category schwellwacht.api), and for a view of one person's data the
// person's number inside the service (never the personnel number: a badge's number may open
// other doors too). An answer that shows a person's stored fields also goes into the access
// log, as a page of the overview does.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcApi)

struct ApiCall;
struct ApiRoute;

namespace ApiUseLog {

// Before the answer goes out: what the route was, who asked, whose data it showed.
void Record(const ApiCall &call, const ApiRoute &route, int status);

// Who the key is in the change and access logs: "api:" and its name.
QString UserOf(const ApiCall &call);

// Puts the answer's view of one person's stored data on record in the access log before it
// goes out; throws when it cannot, and the answer is not given.
void RecordView(const ApiCall &call, const QString &was, int mitarbeiterId, const QString &umfang);

}  // namespace ApiUseLog
