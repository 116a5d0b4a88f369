/*
 * Gathers one evaluation's figures for a date range and department and writes them out as a CSV
 * report. Load stores the request's parameters, counts verdicts and failures per week from the
 * daily verdicts, and sorts the people without a passed test into those present and those absent.
 * Csv then writes the sections in a fixed order: the heading, the totals, failures per reason and
 * week, verdicts per department and week, the people without a pass, and the absent people only
 * when there are any. The helpers build the week header and the count rows so their columns line
 * up, each ending in a sum.
 */
#include "auswertung/AuswertungFigures.h"

#include "auswertung/CsvWriter.h"
#include "platform/Convert.h"

namespace {

QString departmentName(const QString &name)
{
    // An empty department name gets a readable placeholder, so the row's first cell is never
    // blank.
    return name.isEmpty() ? QStringLiteral("(ohne Abteilung)") : name;
}

// Yields the first cell, one label per week, then "Summe". This matches countRow's leading cells,
// one count per week and the trailing sum.
QStringList weekHeader(const QString &first, const QList<QDate> &weeks)
{
    QStringList cells{first};
    for (const QDate &week : weeks)
        cells << WeekLabel(week);
    return cells << QStringLiteral("Summe");
}

// Appends each count and then their total. For example, leading {"X"} and counts {2, 0, 3} give X,
// 2, 0, 3, 5.
QStringList countRow(const QStringList &leading, const QList<int> &counts)
{
    QStringList cells = leading;
    int sum = 0;
    for (int n : counts) {
        cells << QString::number(n);
        sum += n;
    }
    return cells << QString::number(sum);
}

}  // namespace

int AuswertungFigures::Verdicts() const
{
    int n = 0;
    for (int v : weeks.verdictsPerWeek)
        n += v;
    return n;
}

int AuswertungFigures::Failed() const
{
    int n = 0;
    for (int v : weeks.failedPerWeek)
        n += v;
    return n;
}

AuswertungFigures AuswertungFigures::Load(AuswertungQueries &queries, const QDate &von, const QDate &bis, const QString &abteilung,
                                          int days, const QDate &today)
{
    AuswertungFigures f;
    f.von = von;
    f.bis = bis;
    f.abteilung = abteilung;
    f.days = days;
    f.today = today;
    f.weeks = CountFailuresPerWeek(queries.VerdictsByDay(von, bis, abteilung), von, bis);
    // The window starts at midnight days − 1 days before today, so today counts as one of the
    // days. With days = 7 it covers today and the six days before it.
    for (const EmployeeInfo &e : queries.WithoutPassSince(QDateTime(today.addDays(-(days - 1)), QTime(0, 0)), abteilung, today))
        (e.abwesend.isEmpty() ? f.without : f.absent) << e;
    return f;
}

QByteArray AuswertungFigures::Csv() const
{
    CsvWriter csv;
    csv.AddRow({QStringLiteral("Auswertung"), DateToStr(von), QStringLiteral("bis"), DateToStr(bis),
                abteilung.isEmpty() ? QStringLiteral("alle Abteilungen") : abteilung});
    csv.AddRow({QStringLiteral("Urteile"), QString::number(Verdicts()), QStringLiteral("nicht bestanden"), QString::number(Failed())});
    csv.AddRow({});

    csv.AddRow({QStringLiteral("Nicht bestanden je Grund und Woche")});
    csv.AddRow(weekHeader(QStringLiteral("Grund"), weeks.weeks));
    // perReason is read at the same index as the reason, so the two lists run in parallel.
    for (int i = 0; i < weeks.reasons.size(); ++i)
        csv.AddRow(countRow({weeks.reasons.at(i)}, weeks.perReason.at(i)));
    csv.AddRow({});

    csv.AddRow({QStringLiteral("Urteile je Abteilung und Woche")});
    QStringList header = weekHeader(QStringLiteral("Abteilung"), weeks.weeks);
    // Department rows carry two leading cells (name and kind), so the header gets "Zahl" after
    // "Abteilung" to keep the week columns aligned.
    header.insert(1, QStringLiteral("Zahl"));
    csv.AddRow(header);
    for (int i = 0; i < weeks.departments.size(); ++i) {
        const QString name = departmentName(weeks.departments.at(i));
        // Two rows per department: the failures first, then all verdicts.
        csv.AddRow(countRow({name, QStringLiteral("nicht bestanden")}, weeks.failedPerDepartment.at(i)));
        csv.AddRow(countRow({name, QStringLiteral("alle")}, weeks.verdictsPerDepartment.at(i)));
    }
    csv.AddRow({});

    csv.AddRow({QStringLiteral("Ohne bestandene Prüfung in den letzten %1 Tagen").arg(days)});
    csv.AddRow({QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Personalnummer"), QStringLiteral("Abteilung"),
                QStringLiteral("Letzte bestandene Prüfung")});
    for (const EmployeeInfo &e : without)
        csv.AddRow({e.nachname, e.vorname, e.personalnummer, e.abteilung,
                    e.lastMeasured.isValid() ? DateTimeToStr(e.lastMeasured) : QStringLiteral("nie")});
    if (!absent.isEmpty()) {
        csv.AddRow({});
        csv.AddRow({QStringLiteral("Abwesend am %1 (nicht mitgezählt)").arg(DateToStr(today))});
        csv.AddRow({QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Personalnummer"), QStringLiteral("Abteilung"),
                    QStringLiteral("Letzte bestandene Prüfung"), QStringLiteral("abwesend"), QStringLiteral("bis")});
        for (const EmployeeInfo &e : absent)
            csv.AddRow({e.nachname, e.vorname, e.personalnummer, e.abteilung,
                        e.lastMeasured.isValid() ? DateTimeToStr(e.lastMeasured) : QStringLiteral("nie"), e.abwesend,
                        DateToStr(e.abwesendBis)});
    }
    return csv.Data();
}
