#include "auswertung/exports/HeuteExport.h"

#include "auswertung/exports/CsvWriter.h"
#include "platform/Convert.h"

namespace HeuteExport {

QStringList Header(bool shifts)
{
    return {QStringLiteral("Abteilung"),     QStringLiteral("Mitarbeiter-Nr."),
            QStringLiteral("Nachname"),      QStringLiteral("Vorname"),
            QStringLiteral("Zustand"),       QStringLiteral("Abwesend (Art)"),
            QStringLiteral("Abwesend bis"),  QStringLiteral("Letztes Urteil"),
            shifts ? QStringLiteral("Urteile der Schicht") : QStringLiteral("Urteile heute"), QStringLiteral("davon nicht bestanden")};
}

QStringList Cells(const TodayEntry &entry)
{
    const TodayEmployee &e = entry.employee;
    const bool absent = entry.state == TodayState::Absent;
    return {e.abteilung,
            QString::number(e.id),
            e.nachname,
            e.vorname,
            TodayStateText(entry.state),
            absent ? e.abwesend : QString(),
            absent ? DateToStr(e.abwesendBis) : QString(),
            e.lastVerdict.isValid() ? DateTimeToStr(e.lastVerdict) : QString(),
            QString::number(e.verdicts),
            QString::number(e.failed)};
}

WebResponse Csv(const PageContext &context)
{
    const QDate today = context.now.date();
    const TodayOverview overview =
        TodayOverview::Build(TodayOverview::Load(context.queries, context.validity, context.now), context.now, context.validity);
    CsvWriter csv;
    csv.AddRow(Header(overview.shifts));
    for (const DepartmentToday &department : overview.departments)
        for (const TodayEntry &entry : department.entries)
            csv.AddRow(Cells(entry));
    WebResponse response;
    response.contentType = "text/csv; charset=utf-8";
    response.AddHeader("Content-Disposition",
                       QByteArray("attachment; filename=\"heute_") + today.toString(Qt::ISODate).toLatin1() + QByteArray(".csv\""));
    response.body = csv.Data();
    return response;
}

}  // namespace HeuteExport
