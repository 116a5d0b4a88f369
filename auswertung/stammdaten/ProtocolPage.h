#pragma once
// The change protocol of the master data: every change, newest first, for everyone or
// for one person.

#include "auswertung/http/WebTypes.h"

#include <QList>
#include <QString>

struct ProtocolRow;
struct StammdatenContext;

namespace ProtocolPage {

// GET /stammdaten/protokoll: id=N (one person), vor=ID (older rows).
WebResponse Render(const StammdatenContext &context);
// The table of the rows (also shown below a person's form).
QString Table(const QList<ProtocolRow> &rows, bool withPerson);

constexpr int RowsPerPage = 200;

}  // namespace ProtocolPage
