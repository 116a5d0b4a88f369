#include "auswertung/api/MessungenApi.h"

#include "auswertung/api/ApiJson.h"
#include "auswertung/api/VerdictWatermark.h"
#include "auswertung/queries/VerdictFeed.h"

#include <QJsonArray>
#include <QJsonObject>

namespace MessungenApi {
namespace {

QJsonObject verdict(const FeedRow &r)
{
    return QJsonObject{
        {QStringLiteral("id"), QString::number(r.id)},
        {QStringLiteral("zeit"), ApiJson::Time(r.zeit)},
        {QStringLiteral("mitarbeiterId"), r.mitarbeiterId},
        {QStringLiteral("personalnummer"), r.personalnummer},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("abteilung"), r.abteilung},
        {QStringLiteral("bestanden"), r.passed},
        {QStringLiteral("schuhLinks"), r.schuhL},
        {QStringLiteral("schuhRechts"), r.schuhR},
        {QStringLiteral("armband"), r.armband},
        {QStringLiteral("fehlercode"), r.fehlercode},
    };
}

}  // namespace

WebResponse Messungen(const ApiCall &call)
{
    bool ok = true;
    const QString seitText = call.query.Value(QStringLiteral("seit"));
    const qint64 after = seitText.isEmpty() ? 0 : seitText.toLongLong(&ok);
    if (!ok || after < 0)
        return ApiJson::Problem(400, QStringLiteral("zeiger-ungueltig"), QStringLiteral("Zeiger ungültig"),
                                QStringLiteral("„seit“ nimmt den Zeiger „weiter“ der letzten Antwort (oder nichts für den Anfang)."));
    const QString limitText = call.query.Value(QStringLiteral("limit"));
    const int limit = limitText.isEmpty() ? DefaultLimit : limitText.toInt(&ok);
    if (!ok || limit < 1 || limit > MaxLimit)
        return ApiJson::Problem(400, QStringLiteral("limit-ungueltig"), QStringLiteral("Limit ungültig"),
                                QStringLiteral("„limit“ ist eine Zahl von 1 bis %1.").arg(MaxLimit));

    VerdictWatermark &watermark = call.services.Watermark();
    const QString &table = call.services.MeasurementTable();
    const qint64 nowMs = call.services.MonotonicMs();
    if (watermark.NeedsSample(nowMs))
        watermark.Note(VerdictFeed::NewestId(*call.database, table), nowMs);
    const QList<FeedRow> rows = VerdictFeed::After(*call.database, after, limit, table);
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const FeedRow &r : rows)
        ids << r.id;
    const int deliverable = VerdictWatermark::Deliverable(ids, after, watermark.Settled(nowMs));

    QJsonArray list;
    for (int i = 0; i < deliverable; ++i)
        list.append(verdict(rows.at(i)));
    const qint64 next = deliverable > 0 ? rows.at(deliverable - 1).id : after;
    return ApiJson::Json(200, QJsonObject{
                                  {QStringLiteral("messungen"), list},
                                  {QStringLiteral("weiter"), QString::number(next)},
                                  // More rows are there now (a full page, or rows that wait for a gap to settle).
                                  {QStringLiteral("mehr"), rows.size() > deliverable || rows.size() == limit},
                              });
}

}  // namespace MessungenApi
