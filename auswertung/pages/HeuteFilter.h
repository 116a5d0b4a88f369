#pragma once
// Heute for one department: chosen on the page (abteilung=NAME; empty: every department)
// and kept for the user in the browser, so that the next visit and the page's own refresh
// show the same department. A phone then scrolls through one department, not the site.

#include "auswertung/http/FormFields.h"
#include "auswertung/http/WebTypes.h"
#include "auswertung/queries/TodayOverview.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace HeuteFilter {

// The department the user wants to see: the request's field when it has one, else what the
// browser keeps for the user; empty: all. `given` tells whether the request chose it.
QString Chosen(const WebRequest &request, const FormFields &fields, const QString &user, bool &given);
// The Set-Cookie header's value that keeps the choice for the user (a year; all: removed).
QByteArray Remember(const QString &user, const QString &department, bool secure);
// The department alone, with its own counts as the totals; the whole overview when the
// department is empty or has nobody today (`found` false then).
TodayOverview Only(const TodayOverview &overview, const QString &department, bool &found);
// The choice above the departments; the names are those of the whole overview.
QString Form(const TodayOverview &overview, const QString &chosen);

}  // namespace HeuteFilter
