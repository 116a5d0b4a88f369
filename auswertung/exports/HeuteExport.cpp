/*
 * Builds the day's CSV. Header and Cells produce matching columns, and Csv records the view,
 * builds the overview and writes one row per entry, department after department, as an attachment.
 */
#include "auswertung/exports/HeuteExport.h"

#include "auswertung/exports/CsvWriter.h"
#include "platform/Convert.h"

namespace HeuteExport {

QStringList Header(AbsenceKind kind, bool shifts)
{
    QStringList header{QStringLiteral("Abteilung"), QStringLiteral("Mitarbeiter-Nr."), QStringLiteral("Nachname"),
                       QStringLiteral("Vorname"), QStringLiteral("Zustand")};
    // The kind-of-absence column is added only for AbsenceKind::Shown. Cells tests the same
    // condition, so the header and the rows keep the same column count.
    if (kind == AbsenceKind::Shown)
        header << QStringLiteral("Abwesend (Art)");
    return header << QStringLiteral("Abwesend bis") << QStringLiteral("Letztes Urteil")
                  << (shifts ? QStringLiteral("Urteile der Schicht") : QStringLiteral("Urteile heute"))
                  << QStringLiteral("davon nicht bestanden");
}

QStringList Cells(const TodayEntry &entry, AbsenceKind kind)
{
    const TodayEmployee &e = entry.employee;
    const bool absent = entry.state == TodayState::Absent;
    QStringList cells{e.abteilung, QString::number(e.id), e.nachname, e.vorname, TodayStateText(entry.state)};
    if (kind == AbsenceKind::Shown)
        cells << (absent ? e.abwesend : QString());
    return cells << (absent ? DateToStr(e.abwesendBis) : QString()) << (e.lastVerdict.isValid() ? DateTimeToStr(e.lastVerdict) : QString())
                 << QString::number(e.verdicts) << QString::number(e.failed);
}

WebResponse Csv(const PageContext &context)
{
    const QDate today = context.now.date();
    // The view is recorded before any data is loaded, described by the day.
    context.RecordView(AccessLog::HeuteCsv, 0, QStringLiteral("Tagesübersicht %1").arg(DateToStr(today)));
    const AbsenceKind kind = context.AbsenceKinds();
    const TodayOverview overview =
        TodayOverview::Build(TodayOverview::Load(context.queries, context.validity, context.now, kind), context.now, context.validity);
    CsvWriter csv;
    csv.AddRow(Header(kind, overview.shifts));
    for (const DepartmentToday &department : overview.departments)
        for (const TodayEntry &entry : department.entries)
            csv.AddRow(Cells(entry, kind));
    WebResponse response;
    response.contentType = "text/csv; charset=utf-8";
    response.AddHeader("Content-Disposition",
                       QByteArray("attachment; filename=\"heute_") + today.toString(Qt::ISODate).toLatin1() + QByteArray(".csv\""));
    response.body = csv.Data();
    return response;
}

}  // namespace HeuteExport
