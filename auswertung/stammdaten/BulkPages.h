#pragma once
// POST /stammdaten/sammelaenderung: a change of many people at once from the list
// (BulkChange). schritt=vorschau shows for each person what would change; schritt=ausfuehren
// with the preview's digest (pruefsumme) writes it, or shows the fresh preview when
// something changed meanwhile. The people: the ticked ones (id), the whole page
// (ganze_seite with the page's seite_id), or every hit of the list's filter
// (auswahl=treffer with the filter's fields).

#include "auswertung/http/WebTypes.h"

struct StammdatenContext;

namespace BulkPages {

WebResponse Change(const StammdatenContext &context);

}  // namespace BulkPages
