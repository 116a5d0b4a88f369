#include "auswertung/api/StatusApi.h"

#include "auswertung/api/ApiJson.h"
#include "auswertung/queries/PersonStatus.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "employees/EntryCheck.h"

#include <QJsonObject>

namespace StatusApi {

WebResponse Status(const ApiCall &call)
{
    const QString number = call.pathValues.value(0);
    QList<PersonStatusRow> exact;
    for (const PersonStatusRow &row : PersonStatus::Find(*call.database, number, call.now.date(), call.services.MeasurementTable()))
        if (row.personalnummer == number && !row.inaktiv)
            exact << row;
    if (exact.isEmpty())
        return ApiJson::Problem(404, QStringLiteral("person-unbekannt"), QStringLiteral("Person unbekannt"),
                                QStringLiteral("Unter dieser Personalnummer ist keine aktive Person eingetragen."));
    if (exact.size() > 1)
        return ApiJson::Problem(409, QStringLiteral("personalnummer-mehrfach"), QStringLiteral("Personalnummer nicht eindeutig"),
                                QStringLiteral("Diese Personalnummer tragen %1 aktive Personen. Bitte in den Stammdaten klären; bis "
                                               "dahin gibt es für diese Nummer keine Auskunft.")
                                    .arg(exact.size()));
    // Whose status was asked is not put into the service's log: a line per door pass would
    // be a record of when each person came to the door, kept where no retention applies.
    const PersonStatusRow &p = exact.first();

    // The rule of the stations' door: a valid pass of the person's department's day or
    // shift, and no failure since.
    const EntryCheck entry = EntryCheck::Of(EntryFacts{p.guest, p.esdTest, p.lastPass, p.lastVerdict, p.lastVerdictPassed},
                                            call.services.Settings().Validity().For(p.abteilung), call.now);
    const bool valid = entry.Allowed;
    const QString reason = EntryCheck::Key(entry.Why);

    QJsonObject answer{
        {QStringLiteral("personalnummer"), p.personalnummer},
        {QStringLiteral("darfEintreten"), valid},
        {QStringLiteral("grund"), reason},
        {QStringLiteral("esdTest"), p.esdTest},
        {QStringLiteral("bestandenAm"), ApiJson::Time(p.lastPass)},
        {QStringLiteral("gueltigBis"), valid ? ApiJson::Time(entry.ValidUntil) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("abwesend"), p.absentUntil.isValid()},
        {QStringLiteral("abwesendBis"), ApiJson::Date(p.absentUntil)},
        {QStringLiteral("stand"), ApiJson::Time(call.now)},
    };
    answer.insert(QStringLiteral("letztesUrteil"), p.lastVerdict.isValid()
                                                       ? QJsonValue(QJsonObject{{QStringLiteral("zeit"), ApiJson::Time(p.lastVerdict)},
                                                                                {QStringLiteral("bestanden"), p.lastVerdictPassed}})
                                                       : QJsonValue(QJsonValue::Null));
    return ApiJson::Json(200, answer);
}

}  // namespace StatusApi
