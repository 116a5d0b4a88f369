/*
 * Builds small markup pieces shared by the pages: filter options, German date fields, person
 * names, the heads and rows of the measurement tables, and number and percent text.
 * LogTableHeadRow and LogTableRow must agree on columns: eight with the person, six without. Text
 * from rows is passed through HtmlEscape before it is placed.
 */
#include "auswertung/pages/HtmlParts.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/ValueText.h"
#include "auswertung/queries/FailureReasons.h"
#include "platform/Convert.h"

#include <QLocale>

#include <cmath>

namespace HtmlParts {

QString DepartmentOptions(const QStringList &departments, const QString &selected)
{
    // The empty value stands for all departments. When selected is empty no option is marked, so
    // the browser shows this first one.
    QString html = QStringLiteral("<option value=\"\">alle</option>");
    QStringList names = departments;
    // A selected name missing from the list is put first, so the form still shows it and sends it
    // again.
    if (!selected.isEmpty() && !names.contains(selected))
        names.prepend(selected);
    for (const QString &name : names)
        html += QStringLiteral("<option value=\"%1\"%2>%1</option>")
                    .arg(HtmlEscape(name), name == selected ? QStringLiteral(" selected") : QString());
    return html;
}

QString DateInput(const QString &name, const QString &label, const QDate &value)
{
    return QStringLiteral(
               "<label>%1 <input type=\"text\" class=\"datum\" name=\"%2\" value=\"%3\" inputmode=\"numeric\" "
               "placeholder=\"TT.MM.JJJJ\" maxlength=\"10\" size=\"10\" autocomplete=\"off\" title=\"Datum als TT.MM.JJJJ\"></label>")
        .arg(HtmlEscape(label), HtmlEscape(name), DateToStr(value));
}

QString PersonName(const LogRow &row)
{
    QString person = row.nachname;
    if (!row.vorname.isEmpty())
        person += QStringLiteral(", ") + row.vorname;
    // With both name parts empty, the name stored with the verdict is used. Only a first name
    // gives ", Vorname".
    if (person.isEmpty())
        person = row.name;
    return person;
}

QString ReasonsText(const LogRow &row)
{
    // Passed rows have no reasons. Failed ones list each text of the error code, joined by "; ".
    if (row.passed)
        return {};
    return FailureReasons::Texts(row.fehlercode).join(QStringLiteral("; "));
}

QString LogTableHeadRow(bool withPerson)
{
    QString html = QStringLiteral("<tr><th>Zeitpunkt</th>");
    if (withPerson)
        html += QStringLiteral("<th>Name</th><th>Abteilung</th>");
    // The reading columns follow the optional person columns, in the same order as LogTableRow
    // writes its cells.
    return html + QStringLiteral("<th>Schuh links</th><th>Schuh rechts</th><th>Armband</th><th>Ergebnis</th><th>Gründe</th></tr>");
}

QString LogTableHead(bool withPerson)
{
    return QStringLiteral("<thead>") + LogTableHeadRow(withPerson) + QStringLiteral("</thead>");
}

QString LogTableRow(const LogRow &row, bool withPerson, bool linked)
{
    QString html = QStringLiteral("<tr class=\"%1\"><td>%2</td>")
                       .arg(row.passed ? QStringLiteral("bestanden") : QStringLiteral("nicht-bestanden"), DateTimeToStr(row.zeit));
    if (withPerson) {
        // A verdict past its period no longer names anybody.
        QString person =
            row.mitarbeiterId == 0 ? QStringLiteral("<span class=\"anonym\">(ohne Person)</span>")
            : linked ? QStringLiteral("<a href=\"/mitarbeiter?id=%1\">%2</a>").arg(row.mitarbeiterId).arg(HtmlEscape(PersonName(row)))
                     : HtmlEscape(PersonName(row));
        // The name stored with the verdict: the login name, or the name a guest typed.
        if (!row.name.isEmpty())
            person += QStringLiteral(" <span class=\"gespeichert\">%1</span>").arg(HtmlEscape(row.name));
        html += QStringLiteral("<td class=\"person\">%1</td><td>%2</td>").arg(person, HtmlEscape(row.abteilung));
    }
    // Each reading is parsed once for the over-range class and shown escaped through
    // Reading::Display.
    for (const QString &value : {row.schuhL, row.schuhR, row.armband}) {
        const bool over = Reading::Parse(value).kind == Reading::Kind::OverRange;
        html += QStringLiteral("<td class=\"wert%1\">%2</td>")
                    .arg(over ? QStringLiteral(" ueberlauf") : QString(), HtmlEscape(Reading::Display(value)));
    }
    html += QStringLiteral("<td class=\"ergebnis\">%1</td><td class=\"gruende\">%2</td></tr>")
                .arg(row.passed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden"), HtmlEscape(ReasonsText(row)));
    return html;
}

QString Percent(double share)
{
    // lround rounds half away from zero: 0.875 gives "88 %", 0.874 gives "87 %".
    return QStringLiteral("%1 %").arg(int(std::lround(share * 100.0)));
}

QString Number(int value)
{
    // Uses German grouping whatever the server's locale: 20000 becomes "20.000".
    return QLocale(QLocale::German, QLocale::Germany).toString(value);
}

}  // namespace HtmlParts
