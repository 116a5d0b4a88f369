#pragma once
// GET /stammdaten: the list of people with its filters, its order by column, its pages,
// and the boxes to choose people for a change of many at once (BulkPages).

#include "auswertung/http/WebTypes.h"

#include <QSet>
#include <QStringList>

struct StammdatenContext;

namespace PersonListPage {

// The fields of PersonListFilter; geaendert=N after a bulk change.
WebResponse Render(const StammdatenContext &context);
// The list again after a bulk change's form was refused: the reasons, the people that
// were ticked, and the form as it was filled in (the context's posted fields).
WebResponse Refused(const StammdatenContext &context, const QStringList &problems, const QSet<int> &ticked);

}  // namespace PersonListPage
