/*
 * Keeps each finished check of the tester as one indented JSON file in its own folder until the
 * database has it. Put turns a run into an object and hands the whole text to DurableFile::Replace
 * under a name that begins with the station's local moment. Pending reads every ".json" file back
 * through runFrom in name order and renames those that do not read. Look and Count work from the
 * names alone, and Remove deletes the file of one identity once it is written.
 */
#include "verification/logic/VerificationOutbox.h"

#include "platform/DataFolder.h"
#include "platform/DurableFile.h"
#include "platform/StationLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

const QString kFolderName = QStringLiteral("Pruefgeraet-Pruefungen");
const QString kSuffix = QStringLiteral(".json");
// Seconds without a zone: the moment is written and read back as local time, so milliseconds do
// not survive a round trip.
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QJsonObject readingObject(const VerificationReading &r)
{
    QJsonObject o{{QStringLiteral("KANAL"), r.Kanal},          {QStringLiteral("PREFIX"), r.Prefix},
                  {QStringLiteral("SOLLWERT_OHM"), r.SollOhm}, {QStringLiteral("TOLERANZ_PROZENT"), r.ToleranzProzent},
                  {QStringLiteral("MESSWERT"), r.Messwert},    {QStringLiteral("BESTANDEN"), r.Bestanden}};
    // Only a reading that was a resistance has this key; runFrom reads an absent key back as no
    // value, so an OVR stays without a number.
    if (r.MesswertOhm)
        o.insert(QStringLiteral("MESSWERT_OHM"), *r.MesswertOhm);
    return o;
}

QJsonObject runObject(const VerificationRun &run)
{
    QJsonArray readings;
    for (const VerificationReading &r : run.Kanaele)
        readings.append(readingObject(r));
    return QJsonObject{{QStringLiteral("KENNUNG"), run.Kennung},
                       {QStringLiteral("STATION"), run.Station},
                       {QStringLiteral("PRUEFGERAET"), run.Pruefgeraet},
                       {QStringLiteral("PRUEFER"), run.Pruefer},
                       {QStringLiteral("ZEITPUNKT"), run.Zeitpunkt.toLocalTime().toString(kMomentFormat)},
                       {QStringLiteral("INTERVALL_TAGE"), run.IntervallTage},
                       {QStringLiteral("KANAELE"), readings}};
}

// Missing keys read as empty text, zero or false. A run with no identity, with a moment that does
// not parse, or with no channel is no run, and Pending then treats its file as unreadable.
std::optional<VerificationRun> runFrom(const QJsonObject &o)
{
    VerificationRun run;
    run.Kennung = o.value(QStringLiteral("KENNUNG")).toString();
    run.Station = o.value(QStringLiteral("STATION")).toString();
    run.Pruefgeraet = o.value(QStringLiteral("PRUEFGERAET")).toString();
    run.Pruefer = o.value(QStringLiteral("PRUEFER")).toString();
    run.Zeitpunkt = QDateTime::fromString(o.value(QStringLiteral("ZEITPUNKT")).toString(), kMomentFormat);
    run.IntervallTage = o.value(QStringLiteral("INTERVALL_TAGE")).toInt();
    for (const QJsonValue &value : o.value(QStringLiteral("KANAELE")).toArray()) {
        const QJsonObject r = value.toObject();
        VerificationReading reading;
        reading.Kanal = r.value(QStringLiteral("KANAL")).toString();
        reading.Prefix = r.value(QStringLiteral("PREFIX")).toString();
        reading.SollOhm = r.value(QStringLiteral("SOLLWERT_OHM")).toDouble();
        reading.ToleranzProzent = r.value(QStringLiteral("TOLERANZ_PROZENT")).toDouble();
        reading.Messwert = r.value(QStringLiteral("MESSWERT")).toString();
        if (r.contains(QStringLiteral("MESSWERT_OHM")))
            reading.MesswertOhm = r.value(QStringLiteral("MESSWERT_OHM")).toDouble();
        // The verdict is taken as stored, not judged again.
        reading.Bestanden = r.value(QStringLiteral("BESTANDEN")).toBool();
        run.Kanaele.append(reading);
    }
    if (run.Kennung.isEmpty() || !run.Zeitpunkt.isValid() || run.Kanaele.isEmpty())
        return std::nullopt;
    return run;
}

}  // namespace

QString TVerificationOutbox::DefaultFolder()
{
    return QDir(StationDataFolder()).filePath(kFolderName);
}

TVerificationOutbox::TVerificationOutbox(QString folder) : m_folder(std::move(folder)) {}

// The name is the local moment as yyyyMMdd-HHmmss (15 characters), then a dash, the identity and
// ".json". Look parses those first 15 characters, and Remove finds the file by its ending.
QString TVerificationOutbox::fileOf(const VerificationRun &run) const
{
    // The moment first, so the names sort as the checks were made.
    return QDir(m_folder).filePath(run.Zeitpunkt.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') + run.Kennung
                                   + kSuffix);
}

void TVerificationOutbox::Put(const VerificationRun &run) const
{
    QDir().mkpath(m_folder);
    // Whatever Replace throws goes to the caller; Record catches it and holds the run in memory.
    DurableFile::Replace(fileOf(run), QJsonDocument(runObject(run)).toJson(QJsonDocument::Indented));
}

std::vector<VerificationRun> TVerificationOutbox::Pending() const
{
    std::vector<VerificationRun> runs;
    // Name order is the order of the moments; two checks made in the same second follow the order
    // of their identities.
    const QStringList names = QDir(m_folder).entryList({QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(QDir(m_folder).filePath(name));
        std::optional<VerificationRun> run;
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            if (document.isObject())
                run = runFrom(document.object());
        }
        if (run) {
            runs.push_back(*run);
            continue;
        }
        // Out of the way of the others, told once, kept for an administrator.
        file.close();
        // A file that does not open, is no JSON object, or fails runFrom ends here. The new name
        // no longer ends in ".json", so Pending, Count, Look and Remove never see it again.
        const QString kept = file.fileName() + QStringLiteral(".unlesbar");
        QFile::rename(file.fileName(), kept);
        StationLog::Write(QStringLiteral("Eine Prüfung des Prüfgeräts ist nicht lesbar und liegt für einen Administrator in \"%1\".")
                              .arg(QDir::toNativeSeparators(kept)));
    }
    return runs;
}

int TVerificationOutbox::Count() const
{
    // Counts names only: a file Pending would find unreadable is counted until Pending has renamed
    // it.
    return int(QDir(m_folder).entryList({QLatin1Char('*') + kSuffix}, QDir::Files).size());
}

TVerificationOutbox::Waiting TVerificationOutbox::Look() const
{
    Waiting waiting;
    const QStringList names = QDir(m_folder).entryList({QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Name);
    waiting.Count = int(names.size());
    if (!names.isEmpty())
        waiting.Oldest = QDateTime::fromString(names.front().left(15), QStringLiteral("yyyyMMdd-HHmmss"));
    return waiting;
}

int TVerificationOutbox::RemoveRemains() const
{
    // "*.json.neu": a file written beside a check's file and never renamed into place.
    const QStringList remains = QDir(m_folder).entryList({QLatin1Char('*') + kSuffix + QStringLiteral(".neu")}, QDir::Files);
    for (const QString &name : remains) {
        QFile::remove(QDir(m_folder).filePath(name));
        StationLog::Write(QStringLiteral("Prüfungen des Prüfgeräts: Rest eines nicht beendeten Schreibens entfernt (%1).").arg(name));
    }
    return int(remains.size());
}

void TVerificationOutbox::Remove(const QString &kennung) const
{
    // Every file ending in the identity and ".json" goes. A held check has no file, and then
    // nothing happens.
    for (const QString &name : QDir(m_folder).entryList({QLatin1Char('*') + kennung + kSuffix}, QDir::Files))
        QFile::remove(QDir(m_folder).filePath(name));
}
