/*
 * Keeps each door opening as one JSON file in the outbox folder, named by its moment and identity
 * so that sorting by name gives the order the door opened. Put writes a file through
 * DurableFile::Replace, Pending reads them back and renames any it cannot parse, Remove deletes by
 * identity, and RemoveRemains clears leftovers ending in ".json.neu". Every method builds its
 * paths from the folder alone, so instances on the same folder see the same files.
 */
#include "door/DoorLogOutbox.h"

#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/StationLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <optional>

namespace {

const QString kSuffix = QStringLiteral(".json");
// Put writes and openingFrom reads the moment in this one form, to the second and without a zone.
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A missing key reads as empty or zero, so a file without identity, without a positive employee
// number or with a moment that does not parse yields nothing, and Pending sets it aside.
std::optional<DoorOpening> openingFrom(const QJsonObject &o)
{
    DoorOpening opening;
    opening.Kennung = o.value(QStringLiteral("KENNUNG")).toString();
    opening.Station = o.value(QStringLiteral("STATION")).toString();
    opening.Mitarbeiter_ID = o.value(QStringLiteral("MITARBEITER_ID")).toInt();
    opening.Zeitpunkt = QDateTime::fromString(o.value(QStringLiteral("ZEITPUNKT")).toString(), kMomentFormat);
    opening.Grund = o.value(QStringLiteral("GRUND")).toString();
    if (opening.Kennung.isEmpty() || opening.Mitarbeiter_ID <= 0 || !opening.Zeitpunkt.isValid())
        return std::nullopt;
    return opening;
}

}  // namespace

DoorOpening DoorOpening::Now(const QString &station, int mitarbeiterId, const QString &grund)
{
    DoorOpening opening;
    opening.Kennung = QUuid::createUuid().toString(QUuid::WithoutBraces);
    opening.Station = station;
    opening.Mitarbeiter_ID = mitarbeiterId;
    // Whole seconds, as the table keeps them.
    const QDateTime now = Clock::Now().toLocalTime();
    // E.g. 10:15:30.734 minus 734 ms is 10:15:30.000.
    opening.Zeitpunkt = now.addMSecs(-now.time().msec());
    opening.Grund = grund;
    return opening;
}

TDoorLogOutbox::TDoorLogOutbox(QString folder) : m_folder(std::move(folder)) {}

// A name reads yyyyMMdd-HHmmss-<Kennung>.json, so Remove can find it by the Kennung and the suffix
// alone.
QString TDoorLogOutbox::fileOf(const DoorOpening &opening) const
{
    // The moment first, so the names sort as the door opened.
    return QDir(m_folder).filePath(opening.Zeitpunkt.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') + opening.Kennung
                                   + kSuffix);
}

void TDoorLogOutbox::Put(const DoorOpening &opening) const
{
    QDir().mkpath(m_folder);
    const QJsonObject o{{QStringLiteral("KENNUNG"), opening.Kennung},
                        {QStringLiteral("STATION"), opening.Station},
                        {QStringLiteral("MITARBEITER_ID"), opening.Mitarbeiter_ID},
                        {QStringLiteral("ZEITPUNKT"), opening.Zeitpunkt.toString(kMomentFormat)},
                        {QStringLiteral("GRUND"), opening.Grund}};
    DurableFile::Replace(fileOf(opening), QJsonDocument(o).toJson(QJsonDocument::Indented));
}

std::vector<DoorOpening> TDoorLogOutbox::Pending() const
{
    std::vector<DoorOpening> openings;
    // QDir::Name sorts by the name, which starts with the moment: oldest first, and openings
    // within one second by their identity.
    const QStringList names = QDir(m_folder).entryList({QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(QDir(m_folder).filePath(name));
        std::optional<DoorOpening> opening;
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            if (document.isObject())
                opening = openingFrom(document.object());
        }
        if (opening) {
            openings.push_back(*opening);
            continue;
        }
        // Out of the way of the others, told once, kept for an administrator.
        file.close();
        // The new name no longer ends in ".json", so Pending and Count stop seeing it; if the
        // rename fails, the file is read and reported again next time.
        const QString kept = file.fileName() + QStringLiteral(".unlesbar");
        QFile::rename(file.fileName(), kept);
        StationLog::Write(QStringLiteral("Ein Eintrag des Türprotokolls ist nicht lesbar und liegt für einen Administrator in \"%1\".")
                              .arg(QDir::toNativeSeparators(kept)));
    }
    return openings;
}

int TDoorLogOutbox::Count() const
{
    // Counts names without reading them, so an unreadable file counts until Pending renames it.
    return int(QDir(m_folder).entryList({QLatin1Char('*') + kSuffix}, QDir::Files).size());
}

void TDoorLogOutbox::Remove(const QString &kennung) const
{
    // "*<Kennung>.json" matches the opening's file whatever its moment; a UUID holds no wildcard
    // characters.
    for (const QString &name : QDir(m_folder).entryList({QLatin1Char('*') + kennung + kSuffix}, QDir::Files))
        QFile::remove(QDir(m_folder).filePath(name));
}

void TDoorLogOutbox::RemoveRemains() const
{
    for (const QString &name : QDir(m_folder).entryList({QLatin1Char('*') + kSuffix + QStringLiteral(".neu")}, QDir::Files))
        QFile::remove(QDir(m_folder).filePath(name));
}
