#pragma once
// Small pieces of markup the pages share. Every text from the database is escaped here.

#include "auswertung/queries/AuswertungQueries.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace HtmlParts {

// <option>s of the department filter; "alle" first. The selected name is kept even if
// it is no longer offered.
QString DepartmentOptions(const QStringList &departments, const QString &selected);
// A date field that shows and takes the German form (TT.MM.JJJJ), whatever the browser's language.
QString DateInput(const QString &name, const QString &label, const QDate &value);
// "Nachname, Vorname" of the employee; a guest's typed name when it differs.
QString PersonName(const LogRow &row);
QString ReasonsText(const LogRow &row);
// One row of a measurement table (time, person, department, three readings, result, reasons);
// the name links to the person's page unless it is for paper.
QString LogTableRow(const LogRow &row, bool withPerson, bool linked = true);
QString LogTableHead(bool withPerson);
QString LogTableHeadRow(bool withPerson);
// "87 %"
QString Percent(double share);
QString Number(int value);

}  // namespace HtmlParts
