#include "measurement/logic/MeasurementJournal.h"

#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kFolderName = QStringLiteral("Teststation Personenerdung");
const QString kJournalName = QStringLiteral("Messungen-Journal.txt");
const QString kSetAsideName = QStringLiteral("Messungen-Journal-ausgesondert.txt");
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
constexpr int kLockWaitMs = 10000;

// ---------------------------------------------------------------- the lock

// One journal operation at a time: a mutex per path for the threads of this process, a
// lock file for other processes (the administrator's tool).
class JournalLock {
public:
    explicit JournalLock(const QString &path) : m_mutex(mutexFor(path)), m_file(path + QStringLiteral(".lock"))
    {
        m_mutex.lock();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!m_file.tryLock(kLockWaitMs)) {
            m_mutex.unlock();
            throw EInOutError(QStringLiteral("Das Journal der Messungen \"%1\" ist von einem anderen Programm gesperrt.")
                                  .arg(QDir::toNativeSeparators(path)));
        }
    }
    ~JournalLock()
    {
        m_file.unlock();
        m_mutex.unlock();
    }
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

private:
    static QMutex &mutexFor(const QString &path)
    {
        static QMutex guard;
        static QHash<QString, std::shared_ptr<QMutex>> mutexes;
        QMutexLocker locker(&guard);
        std::shared_ptr<QMutex> &mutex = mutexes[QFileInfo(path).absoluteFilePath()];
        if (!mutex)
            mutex = std::make_shared<QMutex>();
        return *mutex;
    }

    QMutex &m_mutex;
    QLockFile m_file;
};

// ---------------------------------------------------------------- files

[[noreturn]] void failWriting(const QString &path, const QString &reason)
{
    throw EInOutError(
        QStringLiteral("Das Journal der Messungen \"%1\" kann nicht geschrieben werden: %2").arg(QDir::toNativeSeparators(path), reason));
}

void appendLines(const QString &path, const QByteArray &lines)
{
    try {
        DurableFile::Append(path, lines);
    } catch (const EInOutError &e) {
        failWriting(path, e.Message());
    }
}

void replaceContent(const QString &path, const QByteArray &content)
{
    try {
        DurableFile::Replace(path, content);
    } catch (const EInOutError &e) {
        failWriting(path, e.Message());
    }
}

// The whole file; empty when it does not exist.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Das Journal der Messungen \"%1\" kann nicht gelesen werden: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

// ---------------------------------------------------------------- lines

QByteArray checkSumOf(const QByteArray &payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex().left(16);
}

QByteArray lineOf(const QJsonObject &object)
{
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return payload + '\t' + checkSumOf(payload) + '\n';
}

std::optional<QJsonObject> parseLine(const QByteArray &line)
{
    const int tab = int(line.lastIndexOf('\t'));
    if (tab < 0)
        return std::nullopt;
    const QByteArray payload = line.left(tab);
    if (line.mid(tab + 1).trimmed() != checkSumOf(payload))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QList<QByteArray> nonEmptyLines(const QByteArray &all)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : all.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

QJsonObject entryObject(int id, const StampedVerdict &stamped)
{
    const MeasurementVerdict &v = stamped.Verdict;
    QJsonObject object{
        {QStringLiteral("Eintrag"), id},
        {QStringLiteral("ZEITSTEMPEL"), stamped.Zeitstempel.toLocalTime().toString(kMomentFormat)},
        {QStringLiteral("DATUM_ESD_MESSUNG"), stamped.DatumEsdMessung.toLocalTime().toString(kMomentFormat)},
        {QStringLiteral("MITARBEITER_ID"), v.Mitarbeiter_ID},
        {QStringLiteral("NAME"), v.Name},
        {QStringLiteral("MESSWERT_SCHUH_L"), v.Measurement.sWert_Schuh_L},
        {QStringLiteral("MESSWERT_SCHUH_R"), v.Measurement.sWert_Schuh_R},
        {QStringLiteral("MESSWERT_ARMBAND"), v.Measurement.sWert_Armband},
        {QStringLiteral("FEHLERCODE"), v.Measurement.sMessung_Fehlercode},
        {QStringLiteral("MESSWERTE_OK"), MesswerteOkFlag(v.Measurement)},
    };
    if (!stamped.Kennung.isEmpty())
        object.insert(QStringLiteral("Kennung"), stamped.Kennung);
    return object;
}

std::optional<TMeasurementJournal::Entry> entryFrom(const QJsonObject &o)
{
    const QStringList texts = {QStringLiteral("ZEITSTEMPEL"),      QStringLiteral("DATUM_ESD_MESSUNG"),
                               QStringLiteral("MITARBEITER_ID"),   QStringLiteral("NAME"),
                               QStringLiteral("MESSWERT_SCHUH_L"), QStringLiteral("MESSWERT_SCHUH_R"),
                               QStringLiteral("MESSWERT_ARMBAND"), QStringLiteral("FEHLERCODE"),
                               QStringLiteral("MESSWERTE_OK")};
    for (const QString &key : texts) {
        if (!o.value(key).isString())
            return std::nullopt;
    }
    const QJsonValue identity = o.value(QStringLiteral("Kennung"));
    if (!identity.isUndefined() && !identity.isString())
        return std::nullopt;
    TMeasurementJournal::Entry entry;
    entry.Id = o.value(QStringLiteral("Eintrag")).toInt();
    StampedVerdict &s = entry.Stamped;
    s.Kennung = identity.toString();
    s.Zeitstempel = QDateTime::fromString(o.value(QStringLiteral("ZEITSTEMPEL")).toString(), kMomentFormat);
    s.DatumEsdMessung = QDateTime::fromString(o.value(QStringLiteral("DATUM_ESD_MESSUNG")).toString(), kMomentFormat);
    s.Verdict.Mitarbeiter_ID = o.value(QStringLiteral("MITARBEITER_ID")).toString();
    s.Verdict.Name = o.value(QStringLiteral("NAME")).toString();
    s.Verdict.Measurement.sWert_Schuh_L = o.value(QStringLiteral("MESSWERT_SCHUH_L")).toString();
    s.Verdict.Measurement.sWert_Schuh_R = o.value(QStringLiteral("MESSWERT_SCHUH_R")).toString();
    s.Verdict.Measurement.sWert_Armband = o.value(QStringLiteral("MESSWERT_ARMBAND")).toString();
    s.Verdict.Measurement.sMessung_Fehlercode = o.value(QStringLiteral("FEHLERCODE")).toString();
    s.Verdict.Measurement.bMesswert_OK = o.value(QStringLiteral("MESSWERTE_OK")).toString() == QLatin1String("J");
    if (entry.Id <= 0 || !s.Zeitstempel.isValid())
        return std::nullopt;
    return entry;
}

// The id a line refers to, 0 for none.
int idOf(const QJsonObject &o, const QString &key)
{
    const QJsonValue value = o.value(key);
    return value.isDouble() ? value.toInt() : 0;
}

}  // namespace

// ---------------------------------------------------------------- journal

QString TMeasurementJournal::DefaultPath()
{
    // The same folder whichever program asks (the station, the administrator's tool).
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(kFolderName + QLatin1Char('/') + kJournalName);
}

TMeasurementJournal::TMeasurementJournal(QString path) : m_path(std::move(path)) {}

QString TMeasurementJournal::SetAsidePath() const
{
    return QFileInfo(m_path).dir().filePath(kSetAsideName);
}

bool TMeasurementJournal::IsEmpty() const
{
    const QFileInfo info(m_path);
    return !info.exists() || info.size() == 0;
}

TMeasurementJournal::Contents TMeasurementJournal::Read() const
{
    if (!QFileInfo::exists(m_path))
        return {};
    const JournalLock lock(m_path);
    return readUnlocked();
}

TMeasurementJournal::Contents TMeasurementJournal::readUnlocked() const
{
    Contents contents;
    std::vector<Entry> entries;
    QSet<int> done;
    for (const QByteArray &line : nonEmptyLines(readAll(m_path))) {
        const std::optional<QJsonObject> object = parseLine(line);
        std::optional<Entry> entry;
        int id = 0;
        if (object && (id = idOf(*object, QStringLiteral("Eintrag"))) > 0 && (entry = entryFrom(*object))) {
            entries.push_back(*entry);
        } else if (object && (id = idOf(*object, QStringLiteral("Erledigt"))) > 0) {
            done.insert(id);
        } else if (object && (id = idOf(*object, QStringLiteral("Abgelehnt"))) > 0) {
            // Written by older versions, which counted refusals; nothing to do.
        } else {
            contents.Unreadable.append(line);
            continue;
        }
        // Every id ever named counts, so a new entry never takes the id of a done mark
        // whose own entry line was damaged.
        contents.LastId = std::max(contents.LastId, id);
    }
    for (const Entry &entry : entries) {
        if (!done.contains(entry.Id))
            contents.Pending.push_back(entry);
    }
    return contents;
}

int TMeasurementJournal::appendUnlocked(const StampedVerdict &stamped, int lastId)
{
    const int id = lastId + 1;
    appendLines(m_path, lineOf(entryObject(id, stamped)));
    return id;
}

int TMeasurementJournal::Append(const StampedVerdict &stamped)
{
    const JournalLock lock(m_path);
    return appendUnlocked(stamped, readUnlocked().LastId);
}

void TMeasurementJournal::MarkDone(int id)
{
    const JournalLock lock(m_path);
    appendLines(m_path, lineOf(QJsonObject{{QStringLiteral("Erledigt"), id}}));
}

void TMeasurementJournal::SetAside(const Entry &entry, const QString &reason)
{
    const JournalLock lock(m_path);
    QJsonObject object = entryObject(entry.Id, entry.Stamped);
    object.insert(QStringLiteral("Grund"), reason);
    object.insert(QStringLiteral("Ausgesondert"), Clock::Now().toString(kMomentFormat));
    appendLines(SetAsidePath(), lineOf(object));
    appendLines(m_path, lineOf(QJsonObject{{QStringLiteral("Erledigt"), entry.Id}}));
}

bool TMeasurementJournal::CompactIfDone()
{
    if (IsEmpty())
        return true;
    const JournalLock lock(m_path);
    const Contents contents = readUnlocked();
    if (!contents.Pending.empty())
        return false;
    if (!contents.Unreadable.isEmpty()) {
        QByteArray lines;
        for (const QByteArray &line : contents.Unreadable) {
            lines += lineOf(QJsonObject{{QStringLiteral("Unlesbar"), QString::fromUtf8(line)},
                                        {QStringLiteral("Ausgesondert"), Clock::Now().toString(kMomentFormat)}});
        }
        appendLines(SetAsidePath(), lines);
    }
    replaceContent(m_path, QByteArray());
    return true;
}

std::vector<TMeasurementJournal::SetAsideEntry> TMeasurementJournal::ReadSetAside() const
{
    if (!QFileInfo::exists(SetAsidePath()))
        return {};
    const JournalLock lock(m_path);
    return readSetAsideUnlocked();
}

std::vector<TMeasurementJournal::SetAsideEntry> TMeasurementJournal::readSetAsideUnlocked() const
{
    std::vector<SetAsideEntry> kept;
    for (const QByteArray &line : nonEmptyLines(readAll(SetAsidePath()))) {
        SetAsideEntry item;
        item.Number = int(kept.size()) + 1;
        item.Line = line;
        if (const std::optional<QJsonObject> object = parseLine(line)) {
            item.SetAsideAt = object->value(QStringLiteral("Ausgesondert")).toString();
            item.Reason = object->value(QStringLiteral("Grund")).toString();
            if (const std::optional<Entry> entry = entryFrom(*object)) {
                item.Readable = true;
                item.Kept = *entry;
            }
        }
        kept.push_back(item);
    }
    return kept;
}

int TMeasurementJournal::SetAsideCount() const
{
    const QFileInfo info(SetAsidePath());
    if (!info.exists() || info.size() == 0)
        return 0;
    return int(ReadSetAside().size());
}

int TMeasurementJournal::PutBack(const QList<int> &numbers)
{
    const JournalLock lock(m_path);
    const std::vector<SetAsideEntry> kept = readSetAsideUnlocked();
    int lastId = readUnlocked().LastId;
    QByteArray staying;
    int putBack = 0;
    for (const SetAsideEntry &item : kept) {
        if (item.Readable && numbers.contains(item.Number)) {
            // Journal first: a crash in between leaves the entry in both files, and its
            // identity keeps the database from taking it twice.
            lastId = appendUnlocked(item.Kept.Stamped, lastId);
            ++putBack;
        } else {
            staying += item.Line + '\n';
        }
    }
    if (putBack > 0)
        replaceContent(SetAsidePath(), staying);
    return putBack;
}
