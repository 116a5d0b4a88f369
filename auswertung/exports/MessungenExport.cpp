/*
 * Exports the filtered measurement log. Header and Cells give the columns of one row. Csv checks
 * the size, records the view and returns a response whose body is written later by a streaming
 * callback.
 */
#include "auswertung/exports/MessungenExport.h"

#include "auswertung/exports/CsvWriter.h"
#include "auswertung/pages/HtmlParts.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/queries/FailureReasons.h"
#include "auswertung/queries/LogFilter.h"
#include "auswertung/queries/ReadQuery.h"
#include "platform/Convert.h"

namespace MessungenExport {

QStringList Header()
{
    return {QStringLiteral("Zeitpunkt"),   QStringLiteral("Mitarbeiter-Nr."), QStringLiteral("Name bei der Messung"),
            QStringLiteral("Nachname"),    QStringLiteral("Vorname"),         QStringLiteral("Abteilung"),
            QStringLiteral("Schuh links"), QStringLiteral("Schuh rechts"),    QStringLiteral("Armband"),
            QStringLiteral("Fehlercode"),  QStringLiteral("Ergebnis"),        QStringLiteral("Gründe")};
}

QStringList Cells(const LogRow &row)
{
    return {DateTimeToStr(row.zeit),
            QString::number(row.mitarbeiterId),
            row.name,
            row.nachname,
            row.vorname,
            row.abteilung,
            row.schuhL.trimmed(),
            row.schuhR.trimmed(),
            row.armband.trimmed(),
            row.fehlercode.trimmed(),
            row.passed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden"),
            row.passed ? QString() : FailureReasons::Texts(row.fehlercode).join(QStringLiteral("; "))};
}

WebResponse Csv(const PageContext &context)
{
    const LogFilter filter = LogFilter::FromFields(context.fields, context.now.date());
    const LogTotals totals = context.queries.Totals(filter);
    // A selection larger than MaxRows is refused with a 422 message that gives both numbers,
    // before anything is logged or streamed.
    if (totals.all > MaxRows)
        return PageLayout::Message(QStringLiteral("Zu viele Zeilen für Excel"),
                                   QStringLiteral("Die Auswahl umfasst %1 Messungen; Excel öffnet höchstens %2 Zeilen. "
                                                  "Bitte den Zeitraum verkleinern.")
                                       .arg(HtmlParts::Number(totals.all), HtmlParts::Number(MaxRows)),
                                   422, context.viewer);
    // The file names people: on record before its rows are read.
    context.RecordView(AccessLog::MessungenCsv, filter.mitarbeiterId, filter.Describe());
    // The rows from one moment, chunk after chunk.
    auto view = std::make_shared<ReadView>(context.queries.Connection());
    WebResponse response;
    response.contentType = "text/csv; charset=utf-8";
    const QString name = QStringLiteral("messungen_%1_bis_%2.csv").arg(filter.von.toString(Qt::ISODate), filter.bis.toString(Qt::ISODate));
    response.AddHeader("Content-Disposition", QByteArray("attachment; filename=\"") + name.toLatin1() + '"');
    // Written after the headers have gone out, chunk by chunk of the log, so neither the
    // service nor the database client holds more than a piece of the file.
    response.stream = [queries = context.queries, filter, view](BodySink &sink) mutable {
        // The first piece starts with the byte-order mark and the header, so an empty selection
        // still yields a file with a header row.
        QByteArray piece = CsvWriter::ByteOrderMark() + CsvWriter::Row(Header());
        bool receiverThere = true;
        queries.LogAll(filter, [&](const LogRow &row) {
            piece += CsvWriter::Row(Cells(row));
            // Rows collect until a piece reaches PieceBytes. A failed Write clears receiverThere,
            // and the callback's false return then stops LogAll.
            if (piece.size() >= PieceBytes) {
                receiverThere = sink.Write(piece);
                piece.clear();
            }
            return receiverThere;
        });
        // The remainder is written only while the receiver is still there. The stream reports
        // success only if every write succeeded.
        return receiverThere && sink.Write(piece);
    };
    return response;
}

}  // namespace MessungenExport
