#include "auswertung/api/PersonenApi.h"

#include "auswertung/api/ApiJson.h"
#include "auswertung/api/ApiUseLog.h"
#include "auswertung/queries/AccessLog.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/HrImport.h"
#include "auswertung/stammdaten/PhotoPreparation.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace PersonenApi {
namespace {

const QString kUnit = QStringLiteral("Eintrag");

// The inline photos of a list, by the name the rows give them ("#3": the third person's).
class InlinePhotos : public ImportPhotos {
public:
    QHash<QString, QByteArray> photos;
    QByteArray Original(const QString &name, QString &refusal) const override
    {
        const QByteArray photo = photos.value(name);
        if (photo.isEmpty())
            refusal = QStringLiteral("Foto: leer.");
        return photo;
    }
};

const QStringList kTextFields = {QStringLiteral("personalnummer"), QStringLiteral("nachname"), QStringLiteral("vorname"),
                                 QStringLiteral("abteilung"), QStringLiteral("loginname")};
const QStringList kFields = kTextFields + QStringList{QStringLiteral("esdTest"), QStringLiteral("sprache"), QStringLiteral("foto")};

// One person of the JSON into the checker, with the reasons its types give.
void addPerson(ImportRowChecker &checker, InlinePhotos &photos, int entry, const QJsonValue &value, const QString &pathNumber = {})
{
    QStringList reasons;
    ImportCells cells;
    cells.esdTest = QStringLiteral("J");
    if (!value.isObject()) {
        checker.Add(entry, cells, {QStringLiteral("der Eintrag ist kein Objekt")});
        return;
    }
    const QJsonObject person = value.toObject();
    for (auto it = person.begin(); it != person.end(); ++it)
        if (!kFields.contains(it.key()))
            reasons << QStringLiteral("unbekanntes Feld „%1“").arg(it.key().left(40));
    QString *const texts[] = {&cells.personalnummer, &cells.nachname, &cells.vorname, &cells.abteilung, &cells.loginname};
    for (int i = 0; i < kTextFields.size(); ++i) {
        const QJsonValue field = person.value(kTextFields.at(i));
        if (field.isString())
            *texts[i] = field.toString().trimmed();
        else if (!field.isUndefined() && !field.isNull())
            reasons << QStringLiteral("„%1“ ist kein Text").arg(kTextFields.at(i));
    }
    if (!pathNumber.isNull()) {
        if (cells.personalnummer.isEmpty())
            cells.personalnummer = pathNumber;
        else if (cells.personalnummer != pathNumber)
            reasons << QStringLiteral("die Personalnummer im Inhalt („%1“) ist nicht die der Adresse").arg(cells.personalnummer.left(50));
    }
    const QJsonValue esd = person.value(QStringLiteral("esdTest"));
    if (esd.isBool())
        cells.esdTest = esd.toBool() ? QStringLiteral("J") : QStringLiteral("N");
    else
        reasons << (esd.isUndefined() ? QStringLiteral("„esdTest“ fehlt (true oder false)")
                                      : QStringLiteral("„esdTest“ ist nicht true oder false"));
    const QJsonValue language = person.value(QStringLiteral("sprache"));
    if (language.isString() || language.isNull()) {
        cells.hasSprache = true;
        cells.sprache = language.toString().trimmed();
    } else if (!language.isUndefined()) {
        reasons << QStringLiteral("„sprache“ ist kein Text");
    }
    const QJsonValue photo = person.value(QStringLiteral("foto"));
    if (photo.isString() && !photo.toString().isEmpty()) {
        const QByteArray encoded = photo.toString().toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            reasons << QStringLiteral("„foto“ ist kein Base64");
        else if (decoded.decoded.size() > PhotoPreparation::MaxBytes)
            reasons << QStringLiteral("das Foto ist größer als %1 MB").arg(PhotoPreparation::MaxBytes / (1024 * 1024));
        else {
            cells.foto = QStringLiteral("#%1").arg(entry);
            photos.photos.insert(cells.foto, decoded.decoded);
        }
    } else if (!photo.isUndefined() && !photo.isNull() && !photo.isString()) {
        reasons << QStringLiteral("„foto“ ist kein Text (Base64)");
    }
    checker.Add(entry, cells, reasons);
}

QString kindText(ImportChange::Kind kind)
{
    switch (kind) {
        case ImportChange::Kind::Add:
            return QStringLiteral("neu");
        case ImportChange::Kind::Change:
            return QStringLiteral("geaendert");
        case ImportChange::Kind::SwitchOff:
            break;
    }
    return QStringLiteral("abschalten");
}

QJsonValue entryOf(int line)
{
    return line > 0 ? QJsonValue(line) : QJsonValue(QJsonValue::Null);
}

QJsonArray refusals(const QList<ImportRefusal> &list)
{
    QJsonArray out;
    for (const ImportRefusal &r : list)
        out.append(QJsonObject{{QStringLiteral("eintrag"), entryOf(r.line)},
                               {QStringLiteral("personalnummer"), r.personalnummer},
                               {QStringLiteral("name"), r.name},
                               {QStringLiteral("grund"), r.reason}});
    return out;
}

QJsonObject change(const ImportChange &c)
{
    QJsonArray fields;
    const QList<QPair<QString, QString>> before =
        c.kind == ImportChange::Kind::Add ? QList<QPair<QString, QString>>() : c.before.ProtocolFields();
    for (const ProtocolEntry &e : ChangeProtocol::Differences(QString(), 0, before, c.after.ProtocolFields())) {
        if (e.feld == QLatin1String("FOTO"))
            continue;
        fields.append(QJsonObject{{QStringLiteral("feld"), e.feld}, {QStringLiteral("alt"), e.alt}, {QStringLiteral("neu"), e.neu}});
    }
    if (!c.photo.isEmpty())
        fields.append(QJsonObject{{QStringLiteral("feld"), QStringLiteral("FOTO")},
                                  {QStringLiteral("alt"), c.before.fotoMd5},
                                  {QStringLiteral("neu"), QStringLiteral("(neues Foto)")}});
    return QJsonObject{{QStringLiteral("art"), kindText(c.kind)},
                       {QStringLiteral("eintrag"), entryOf(c.line)},
                       {QStringLiteral("personalnummer"), c.after.personalnummer},
                       {QStringLiteral("name"), c.after.FullName()},
                       {QStringLiteral("felder"), fields}};
}

std::optional<bool> flag(const ApiCall &call, const QString &name, WebResponse &problem)
{
    const QString text = call.query.Value(name);
    if (text.isEmpty() || text == QLatin1String("false"))
        return false;
    if (text == QLatin1String("true"))
        return true;
    problem = ApiJson::Problem(400, QStringLiteral("parameter-ungueltig"), QStringLiteral("Parameter ungültig"),
                               QStringLiteral("„%1“ ist true oder false.").arg(name));
    return std::nullopt;
}

std::optional<QJsonDocument> body(const ApiCall &call, WebResponse &problem)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(call.request.body, &error);
    if (error.error != QJsonParseError::NoError) {
        problem = ApiJson::Problem(
            400, QStringLiteral("json-ungueltig"), QStringLiteral("Inhalt ist kein JSON"),
            QStringLiteral("Der Inhalt lässt sich nicht als JSON lesen (bei Zeichen %1: %2).").arg(error.offset).arg(error.errorString()));
        return std::nullopt;
    }
    return document;
}

}  // namespace

WebResponse Put(const ApiCall &call)
{
    WebResponse problem;
    const std::optional<bool> probe = flag(call, QStringLiteral("probe"), problem);
    if (!probe)
        return problem;
    const std::optional<QJsonDocument> document = body(call, problem);
    if (!document)
        return problem;
    ImportRowChecker checker(kUnit);
    InlinePhotos photos;
    addPerson(checker, photos, 1, document->isObject() ? QJsonValue(document->object()) : QJsonValue(), call.pathValues.value(0));
    const ImportPlan plan = HrImport::Plan(*call.database, checker.Result(), photos, false);
    const QString number = call.pathValues.value(0);
    if (!plan.refusals.isEmpty())
        return ApiJson::Problem(422, QStringLiteral("person-abgelehnt"), QStringLiteral("Person abgelehnt"), plan.refusals.first().reason,
                                QJsonObject{{QStringLiteral("abgelehnt"), refusals(plan.refusals)}});
    QJsonObject answer{{QStringLiteral("personalnummer"), number}, {QStringLiteral("probe"), *probe}};
    if (plan.changes.isEmpty()) {
        answer.insert(QStringLiteral("ergebnis"), QStringLiteral("unveraendert"));
        return ApiJson::Json(200, answer);
    }
    const ImportChange &planned = plan.changes.first();
    const bool adding = planned.kind == ImportChange::Kind::Add;
    answer.insert(QStringLiteral("ergebnis"), adding ? QStringLiteral("angelegt") : QStringLiteral("geaendert"));
    answer.insert(QStringLiteral("aenderung"), change(planned));
    // A change shows the person's stored fields (the old values): a view, probe or not. A new
    // person's answer holds only what the caller sent.
    if (!adding)
        ApiUseLog::RecordView(call, AccessLog::ApiPerson, planned.before.id,
                              *probe ? QStringLiteral("Probe einer Änderung") : QStringLiteral("Änderung"));
    if (*probe)
        return ApiJson::Json(200, answer);
    const ImportOutcome outcome = HrImport::Apply(*call.database, plan, ApiUseLog::UserOf(call), call.now, QStringLiteral("API"));
    if (outcome.stopped)
        return ApiJson::Problem(503, QStringLiteral("datenbank"), QStringLiteral("Datenbank nicht erreichbar"),
                                outcome.failed.value(0).reason);
    if (!outcome.failed.isEmpty())
        return ApiJson::Problem(409, QStringLiteral("inzwischen-geaendert"), QStringLiteral("Person inzwischen geändert"),
                                outcome.failed.first().reason);
    call.personShown = outcome.savedIds.value(0);
    answer.insert(QStringLiteral("mitarbeiterId"), outcome.savedIds.value(0));
    return ApiJson::Json(adding ? 201 : 200, answer);
}

WebResponse Abgleich(const ApiCall &call)
{
    WebResponse problem;
    const std::optional<bool> probe = flag(call, QStringLiteral("probe"), problem);
    if (!probe)
        return problem;
    const std::optional<bool> switchOff = flag(call, QStringLiteral("abschalten"), problem);
    if (!switchOff)
        return problem;
    const std::optional<QJsonDocument> document = body(call, problem);
    if (!document)
        return problem;
    const QJsonValue list = document->isObject() ? document->object().value(QStringLiteral("personen")) : QJsonValue();
    if (!list.isArray())
        return ApiJson::Problem(400, QStringLiteral("personen-fehlen"), QStringLiteral("Liste fehlt"),
                                QStringLiteral("Der Inhalt ist ein Objekt mit der Liste „personen“."));
    const QJsonArray people = list.toArray();
    if (people.size() > ImportRowsReader::MaxRows)
        return ApiJson::Problem(413, QStringLiteral("liste-zu-lang"), QStringLiteral("Liste zu lang"),
                                QStringLiteral("Die Liste hat mehr als %1 Einträge; bitte in Teilen abgleichen (dann ohne "
                                               "„abschalten“).")
                                    .arg(ImportRowsReader::MaxRows));
    ImportRowChecker checker(kUnit);
    InlinePhotos photos;
    for (int i = 0; i < people.size(); ++i)
        addPerson(checker, photos, i + 1, people.at(i));
    const ImportPlan plan = HrImport::Plan(*call.database, checker.Result(), photos, *switchOff);

    QJsonArray changes;
    for (const ImportChange &c : plan.changes)
        changes.append(change(c));
    QJsonObject answer{
        {QStringLiteral("probe"), *probe},
        {QStringLiteral("abschalten"), *switchOff},
        {QStringLiteral("eintraege"), plan.rows},
        {QStringLiteral("neu"), plan.Count(ImportChange::Kind::Add)},
        {QStringLiteral("geaendert"), plan.Count(ImportChange::Kind::Change)},
        {QStringLiteral("abgeschaltet"), plan.Count(ImportChange::Kind::SwitchOff)},
        {QStringLiteral("unveraendert"), plan.unchanged},
        {QStringLiteral("fehlend"), plan.missing},
        {QStringLiteral("abgelehnt"), refusals(plan.refusals)},
        {QStringLiteral("aenderungen"), changes},
        {QStringLiteral("gespeichert"), 0},
        {QStringLiteral("fehlgeschlagen"), QJsonArray()},
        {QStringLiteral("angehalten"), false},
    };
    if (!*probe && !plan.changes.isEmpty()) {
        const ImportOutcome outcome = HrImport::Apply(*call.database, plan, ApiUseLog::UserOf(call), call.now, QStringLiteral("API"));
        answer.insert(QStringLiteral("gespeichert"), outcome.saved);
        answer.insert(QStringLiteral("fehlgeschlagen"), refusals(outcome.failed));
        answer.insert(QStringLiteral("angehalten"), outcome.stopped);
    }
    return ApiJson::Json(200, answer);
}

}  // namespace PersonenApi
