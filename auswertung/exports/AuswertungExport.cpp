/*
 * Writes the evaluation figures into one CSV byte array through CsvWriter, block after block, with
 * empty rows between the blocks. The blocks are a title with totals, failures per reason and week,
 * verdicts per department and week, employees without a passed check, and, when there are any,
 * those absent today. The weekly blocks share weekHeader and countRow, which give every row one
 * cell per week plus a sum.
 */
#include "auswertung/exports/AuswertungExport.h"

#include "auswertung/exports/CsvWriter.h"
#include "platform/Convert.h"

namespace {

QString departmentName(const QString &name)
{
    // An empty department name would leave the first cell blank, so it is shown as "(ohne
    // Abteilung)".
    return name.isEmpty() ? QStringLiteral("(ohne Abteilung)") : name;
}

QStringList weekHeader(const QString &first, const QList<QDate> &weeks)
{
    QStringList cells{first};
    for (const QDate &week : weeks)
        cells << WeekLabel(week);
    // The header ends with "Summe" to match the total that countRow appends.
    return cells << QStringLiteral("Summe");
}

// Counts follow the leading cells, and their sum comes last. For leading {"Grund"} and counts 3,
// 0, 2, the row is Grund;3;0;2;5.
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

namespace AuswertungExport {

QByteArray Csv(const AuswertungFigures &figures)
{
    CsvWriter csv;
    csv.AddRow({QStringLiteral("Auswertung"), DateToStr(figures.von), QStringLiteral("bis"), DateToStr(figures.bis),
                figures.abteilung.isEmpty() ? QStringLiteral("alle Abteilungen") : figures.abteilung});
    csv.AddRow({QStringLiteral("Urteile"), QString::number(figures.Verdicts()), QStringLiteral("nicht bestanden"),
                QString::number(figures.Failed())});
    csv.AddRow({});

    csv.AddRow({QStringLiteral("Nicht bestanden je Grund und Woche")});
    csv.AddRow(weekHeader(QStringLiteral("Grund"), figures.weeks.weeks));
    // reasons and perReason are read by the same index, so both lists must have the same length.
    // The same holds for departments and the two per-department lists below.
    for (int i = 0; i < figures.weeks.reasons.size(); ++i)
        csv.AddRow(countRow({figures.weeks.reasons.at(i)}, figures.weeks.perReason.at(i)));
    csv.AddRow({});

    csv.AddRow({QStringLiteral("Urteile je Abteilung und Woche")});
    QStringList header = weekHeader(QStringLiteral("Abteilung"), figures.weeks.weeks);
    // "Zahl" is inserted after the first cell so the header lines up with the two leading cells of
    // each department row: the name, then "nicht bestanden" or "alle".
    header.insert(1, QStringLiteral("Zahl"));
    csv.AddRow(header);
    for (int i = 0; i < figures.weeks.departments.size(); ++i) {
        const QString name = departmentName(figures.weeks.departments.at(i));
        csv.AddRow(countRow({name, QStringLiteral("nicht bestanden")}, figures.weeks.failedPerDepartment.at(i)));
        csv.AddRow(countRow({name, QStringLiteral("alle")}, figures.weeks.verdictsPerDepartment.at(i)));
    }
    csv.AddRow({});

    csv.AddRow({QStringLiteral("Ohne bestandene Prüfung in den letzten %1 Tagen").arg(figures.days)});
    csv.AddRow({QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Personalnummer"), QStringLiteral("Abteilung"),
                QStringLiteral("Letzte bestandene Prüfung")});
    for (const EmployeeInfo &e : figures.without)
        csv.AddRow({e.nachname, e.vorname, e.personalnummer, e.abteilung,
                    e.lastMeasured.isValid() ? DateTimeToStr(e.lastMeasured) : QStringLiteral("nie")});
    // The absent block is written only when someone is absent. The header and the rows test
    // withKind the same way, so their columns stay aligned.
    if (!figures.absent.isEmpty()) {
        csv.AddRow({});
        csv.AddRow({QStringLiteral("Abwesend am %1 (nicht mitgezählt)").arg(DateToStr(figures.today))});
        // The kind of an absence only for those who may see it (health data).
        const bool withKind = figures.absenceKind == AbsenceKind::Shown;
        QStringList absentHeader{QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Personalnummer"),
                                 QStringLiteral("Abteilung"), QStringLiteral("Letzte bestandene Prüfung")};
        if (withKind)
            absentHeader << QStringLiteral("abwesend");
        csv.AddRow(absentHeader << QStringLiteral("bis"));
        for (const EmployeeInfo &e : figures.absent) {
            QStringList cells{e.nachname, e.vorname, e.personalnummer, e.abteilung,
                              e.lastMeasured.isValid() ? DateTimeToStr(e.lastMeasured) : QStringLiteral("nie")};
            if (withKind)
                cells << e.abwesend;
            csv.AddRow(cells << DateToStr(e.abwesendBis));
        }
    }
    return csv.Data();
}

}  // namespace AuswertungExport
