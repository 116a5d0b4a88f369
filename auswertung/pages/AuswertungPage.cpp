#include "auswertung/pages/AuswertungPage.h"

#include "auswertung/pages/Html.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/queries/AuswertungFigures.h"
#include "auswertung/queries/LogFilter.h"
#include "auswertung/queries/TodayOverview.h"
#include "platform/Convert.h"

#include <QJsonArray>
#include <QJsonObject>

namespace AuswertungPage {
namespace {

QJsonArray numbers(const QList<int> &values)
{
    QJsonArray array;
    for (int v : values)
        array.append(v);
    return array;
}

QJsonObject series(const QStringList &names, const QList<QList<int>> &counts)
{
    QJsonArray nameArray, countArray;
    for (int i = 0; i < names.size(); ++i) {
        nameArray.append(names.at(i).isEmpty() ? QStringLiteral("(ohne Abteilung)") : names.at(i));
        countArray.append(numbers(counts.at(i)));
    }
    QJsonObject object;
    object.insert(QStringLiteral("namen"), nameArray);
    object.insert(QStringLiteral("werte"), countArray);
    return object;
}

QString weekTable(const QString &id, const QString &firstHeader, const FailureWeeks &f, const QStringList &names,
                  const QList<QList<int>> &counts, const QList<QList<int>> *totals)
{
    QString html = QStringLiteral("<div class=\"tabelle\"><table id=\"%1\" class=\"wochen\"><thead><tr><th>%2</th>").arg(id, firstHeader);
    for (const QDate &week : f.weeks)
        html += QStringLiteral("<th>%1</th>").arg(WeekLabel(week));
    html += QStringLiteral("<th>Summe</th></tr></thead><tbody>");
    for (int i = 0; i < names.size(); ++i) {
        int sum = 0, sumAll = 0;
        html += QStringLiteral("<tr><th scope=\"row\">%1</th>")
                    .arg(HtmlEscape(names.at(i).isEmpty() ? QStringLiteral("(ohne Abteilung)") : names.at(i)));
        for (int w = 0; w < f.weeks.size(); ++w) {
            const int n = counts.at(i).at(w);
            sum += n;
            if (totals) {
                const int all = totals->at(i).at(w);
                sumAll += all;
                html += QStringLiteral("<td>%1 / %2</td>").arg(n).arg(all);
            } else {
                html += QStringLiteral("<td>%1</td>").arg(n);
            }
        }
        html += totals ? QStringLiteral("<td>%1 / %2</td></tr>").arg(sum).arg(sumAll) : QStringLiteral("<td>%1</td></tr>").arg(sum);
    }
    return html + QStringLiteral("</tbody></table></div>");
}

QString withoutPassTable(const QString &id, const QList<EmployeeInfo> &employees)
{
    QString html =
        QStringLiteral(
            "<div class=\"tabelle\"><table id=\"%1\"><thead><tr><th>Name</th><th>Abteilung</th><th>Letzte bestandene Prüfung</th>"
            "<th>Heute</th></tr></thead><tbody>")
            .arg(id);
    for (const EmployeeInfo &e : employees) {
        const QString name = e.vorname.isEmpty() ? e.nachname : e.nachname + QStringLiteral(", ") + e.vorname;
        const QString absence = AbsenceText(e.abwesend, e.abwesendBis);
        html += QStringLiteral("<tr%5><td><a href=\"/mitarbeiter?id=%1\">%2</a></td><td>%3</td><td>%4</td><td>%6</td></tr>")
                    .arg(QString::number(e.id), HtmlEscape(name), HtmlEscape(e.abteilung),
                         e.lastMeasured.isValid() ? DateTimeToStr(e.lastMeasured) : QStringLiteral("nie"),
                         absence.isEmpty() ? QString() : QStringLiteral(" class=\"abwesend\""), HtmlEscape(absence));
    }
    return html + QStringLiteral("</tbody></table></div>");
}

}  // namespace

WebResponse Render(const PageContext &context)
{
    const FormFields &fields = context.fields;
    const QDate today = context.now.date();
    QStringList problems;
    QDate bis = today, von = WeekStart(today).addDays(-7 * (DefaultWeeks - 1));
    LogFilter::ReadPeriod(fields, von, bis, problems);
    if (von.daysTo(bis) > MaxDays) {
        von = bis.addDays(-MaxDays);
        problems << QStringLiteral("Die Auswertung umfasst höchstens zwei Jahre; sie beginnt am %1.").arg(DateToStr(von));
    }
    const QString abteilung = fields.Value(QStringLiteral("abteilung"));
    int days = DefaultDaysWithoutPass;
    if (const QString text = fields.Value(QStringLiteral("tage")); !text.isEmpty()) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok && value >= 1 && value <= 3650)
            days = value;
        else
            problems << QStringLiteral("„%1“ Tage geht nicht (1 bis 3650); es gelten %2 Tage.").arg(text, QString::number(days));
    }

    const AuswertungFigures figures = AuswertungFigures::Load(context.queries, von, bis, abteilung, days, today, context.AbsenceKinds());
    const FailureWeeks &f = figures.weeks;
    const QList<EmployeeInfo> &without = figures.without;
    const QList<EmployeeInfo> &absent = figures.absent;

    QString html = QStringLiteral("<h1>Auswertung</h1>");
    html += PageLayout::Notices(problems);
    html += QStringLiteral("<form class=\"filter\" method=\"get\" action=\"/auswertung\">");
    html += HtmlParts::DateInput(QStringLiteral("von"), QStringLiteral("von"), von);
    html += HtmlParts::DateInput(QStringLiteral("bis"), QStringLiteral("bis"), bis);
    html += QStringLiteral("<label>Abteilung <select name=\"abteilung\">%1</select></label>")
                .arg(HtmlParts::DepartmentOptions(context.queries.Departments(), abteilung));
    html +=
        QStringLiteral("<label>ohne Bestehen seit <input type=\"number\" name=\"tage\" min=\"1\" max=\"3650\" value=\"%1\"> Tagen</label>")
            .arg(days);
    html += QStringLiteral("<button type=\"submit\">Anzeigen</button></form>");

    html += QStringLiteral(
                "<p class=\"summen\">%1 bis %2: <span data-summe=\"alle\">%3</span> Urteile, davon "
                "<span data-summe=\"nicht-bestanden\">%4</span> nicht bestanden.</p>")
                .arg(DateToStr(von), DateToStr(bis), HtmlParts::Number(figures.Verdicts()), HtmlParts::Number(figures.Failed()));

    QJsonArray weeks, weekLabels;
    for (const QDate &week : f.weeks) {
        weeks.append(double(QDateTime(week, QTime(0, 0)).toSecsSinceEpoch()));
        weekLabels.append(WeekLabel(week));
    }
    QJsonObject data;
    data.insert(QStringLiteral("wochen"), weeks);
    data.insert(QStringLiteral("kw"), weekLabels);
    data.insert(QStringLiteral("gruende"), series(f.reasons, f.perReason));
    data.insert(QStringLiteral("abteilungen"), series(f.departments, f.failedPerDepartment));
    html += QStringLiteral("<script type=\"application/json\" id=\"auswertung-daten\">%1</script>").arg(JsonForScript(QJsonDocument(data)));

    html += QStringLiteral("<h2>Nicht bestanden je Grund und Woche</h2><div id=\"plot-gruende\" class=\"plot\"></div>");
    html += weekTable(QStringLiteral("gruende"), QStringLiteral("Grund"), f, f.reasons, f.perReason, nullptr);
    html += QStringLiteral("<p class=\"erklaerung\">Ein Urteil mit mehreren Gründen zählt bei jedem seiner Gründe.</p>");
    html += QStringLiteral("<h2>Nicht bestanden je Abteilung und Woche</h2><div id=\"plot-abteilungen\" class=\"plot\"></div>");
    html += weekTable(QStringLiteral("abteilungen"), QStringLiteral("Abteilung (nicht bestanden / alle)"), f, f.departments,
                      f.failedPerDepartment, &f.verdictsPerDepartment);
    html += QStringLiteral("<p class=\"erklaerung\">Die Abteilung ist die heutige Abteilung des Mitarbeiters.</p>");

    html += QStringLiteral("<h2>Ohne bestandene Prüfung in den letzten %1 Tagen</h2>").arg(days);
    // Who is away today is listed apart and not counted: the list is the one to act on.
    if (without.isEmpty()) {
        html += PageLayout::Notices({absent.isEmpty()
                                         ? QStringLiteral("Alle gelisteten Mitarbeiter haben in diesem Zeitraum bestanden.")
                                         : QStringLiteral("Alle anwesenden gelisteten Mitarbeiter haben in diesem Zeitraum bestanden.")});
    } else {
        html += QStringLiteral("<p><span data-summe=\"ohne\">%1</span> Mitarbeiter</p>").arg(without.size());
        html += withoutPassTable(QStringLiteral("ohne"), without);
    }
    if (!absent.isEmpty()) {
        html += QStringLiteral("<h3>Heute abwesend (nicht mitgezählt): <span data-summe=\"abwesend\">%1</span></h3>").arg(absent.size());
        html += withoutPassTable(QStringLiteral("ohne-abwesend"), absent);
    }

    PageParts parts;
    parts.title = QStringLiteral("Auswertung");
    parts.active = QStringLiteral("auswertung");
    parts.viewer = context.viewer;
    parts.html = html;
    parts.styles = {QStringLiteral("vendor/uplot/uPlot.min.css")};
    parts.scripts = {QStringLiteral("vendor/uplot/uPlot.iife.min.js"), QStringLiteral("plots.js"), QStringLiteral("auswertung.js")};
    return PageLayout::Page(parts);
}

}  // namespace AuswertungPage
