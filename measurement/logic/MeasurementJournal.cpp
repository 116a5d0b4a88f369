/*
 * Implements the journal as append-only lines of compact JSON, a tab and a shortened SHA-256 hex
 * check sum. Each public operation takes JournalLock and then reads through readUnlocked or
 * readSetAsideUnlocked, or appends through appendLines. The lock spans whole read-then-write steps
 * such as CompactIfDone and PutBack, so no line lands between the check and the write. Reading
 * cuts off a torn tail, drops blank lines, checks each line and feeds it to PendingEntries, which
 * replays entries and done or unknown marks in file order to leave those still waiting. The
 * set-aside file is guarded by the journal's lock too.
 */
#include "measurement/logic/MeasurementJournal.h"

#include "db/YesNo.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/DurableFile.h"
#include "platform/Exceptions.h"
#include "platform/FileLock.h"
#include "platform/StationLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QSet>

#include <QUuid>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kJournalName = QStringLiteral("Messungen-Journal.txt");
const QString kSetAsideName = QStringLiteral("Messungen-Journal-ausgesondert.txt");
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// How long to wait for the lock file before giving up with EInOutError.
constexpr int kLockWaitMs = 5000;

// ---------------------------------------------------------------- the lock

// One journal operation at a time: a mutex per path for the threads of this process, an
// advisory lock on a lock file for other processes (the administrator's tool). The lock
// ends with its holder, so a left-over lock file (empty after a crash) holds nobody up.
class JournalLock {
public:
    explicit JournalLock(const QString &path) : m_mutex(mutexFor(path)), m_file(path + QStringLiteral(".lock"))
    {
        // The mutex is taken first, so only one thread of this process at a time competes for the
        // file lock with other processes.
        m_mutex.lock();
        // The folder is created so that the lock file can be made before the journal exists.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!m_file.TryLock(kLockWaitMs)) {
            // A constructor that throws runs no destructor, so the mutex is released here by hand;
            // otherwise every later operation on this path would block for good.
            m_mutex.unlock();
            // An empty Error() is taken to mean the wait ran out while another holder had the
            // lock.
            const QString message = m_file.Error().isEmpty()
                                        ? QStringLiteral("Das Journal der Messungen \"%1\" ist von einem anderen Programm gesperrt.")
                                              .arg(QDir::toNativeSeparators(path))
                                        : QStringLiteral("Das Journal der Messungen \"%1\" kann nicht gesperrt werden: %2")
                                              .arg(QDir::toNativeSeparators(path), m_file.Error());
            StationLog::Write(message);
            throw EInOutError(message);
        }
    }
    ~JournalLock()
    {
        // Released in the reverse order of taking.
        m_file.Unlock();
        m_mutex.unlock();
    }
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

private:
    static QMutex &mutexFor(const QString &path)
    {
        static QMutex guard;
        // Each mutex sits behind a shared_ptr, so its address stays fixed while the hash grows and
        // the returned reference stays valid. Entries are never removed. Keying by the absolute
        // path makes a relative and an absolute spelling of one file share a mutex.
        static QHash<QString, std::shared_ptr<QMutex>> mutexes;
        QMutexLocker locker(&guard);
        std::shared_ptr<QMutex> &mutex = mutexes[QFileInfo(path).absoluteFilePath()];
        if (!mutex)
            mutex = std::make_shared<QMutex>();
        return *mutex;
    }

    QMutex &m_mutex;
    TFileLock m_file;
};

// ---------------------------------------------------------------- files

[[noreturn]] void failWriting(const QString &path, const QString &reason)
{
    throw EInOutError(
        QStringLiteral("Das Journal der Messungen \"%1\" kann nicht geschrieben werden: %2").arg(QDir::toNativeSeparators(path), reason));
}

// Declared ahead because appendLines passes it, while its definition needs parseLine below.
bool isWholeLine(const QByteArray &line);

void appendLines(const QString &path, const QByteArray &lines)
{
    try {
        // The start of a line whose write never finished goes; a whole line that only
        // lost its line break stays.
        DurableFile::Append(path, lines, &isWholeLine);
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
    // A missing file reads as empty, so a journal never written holds no entries.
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
    // 16 hex characters, that is the first 8 bytes of the digest.
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex().left(16);
}

QByteArray lineOf(const QJsonObject &object)
{
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Example: {"Erledigt":"x"}, a tab, 16 hex characters and a line break.
    return payload + '\t' + checkSumOf(payload) + '\n';
}

std::optional<QJsonObject> parseLine(const QByteArray &line)
{
    // Compact JSON escapes a tab inside a string, so the last raw tab is the separator.
    const int tab = int(line.lastIndexOf('\t'));
    if (tab < 0)
        return std::nullopt;
    const QByteArray payload = line.left(tab);
    // trimmed() lets a line end in a carriage return or other trailing white space and still
    // match.
    if (line.mid(tab + 1).trimmed() != checkSumOf(payload))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    // A line whose sum matches is still rejected when its payload is not a JSON object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool isWholeLine(const QByteArray &line)
{
    // The check sum only matches a complete payload, so the cut-off start of a line is never
    // whole.
    return parseLine(line).has_value();
}

// The content without the start of a line whose write never finished (a full disk, the
// station killed in the middle): no line of the journal, and no damage either — the write
// was never reported done, and the next one cuts it off. Returned in torn.
QByteArray withoutTornLine(const QByteArray &all, QByteArray *torn = nullptr)
{
    const QByteArray last = DurableFile::TornLine(all);
    // A whole line that only lacks its line break stays and is read as an ordinary line.
    if (last.isEmpty() || isWholeLine(last))
        return all;
    if (torn)
        *torn = last;
    // Example: 100 bytes ending in a torn tail of 12 bytes leave the first 88.
    return all.left(all.size() - last.size());
}

QList<QByteArray> nonEmptyLines(QByteArray all)
{
    // A file that an editor saved with a byte order mark still starts with its first line.
    if (all.startsWith("\xEF\xBB\xBF"))
        all.remove(0, 3);
    QList<QByteArray> lines;
    // Blank or white-space-only lines are dropped and never count as damage.
    for (const QByteArray &line : all.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

const QString kEntryNumber = QStringLiteral("Eintrag");
const QString kIdentity = QStringLiteral("Kennung");
const QString kDone = QStringLiteral("Erledigt");
const QString kUnknown = QStringLiteral("Unbekannt");

// The key of an entry of an older version that has no identity.
QString numberKey(int number)
{
    // keptObject reads the number back with section(' ', 1), so the key must keep this exact form.
    return QStringLiteral("Eintrag %1").arg(number);
}

QJsonObject entryObject(const StampedVerdict &stamped)
{
    const MeasurementVerdict &v = stamped.Verdict;
    return QJsonObject{
        {kIdentity, stamped.Kennung},
        {QStringLiteral("ZEITSTEMPEL"), stamped.Zeitstempel.toLocalTime().toString(kMomentFormat)},
        {QStringLiteral("DATUM_ESD_MESSUNG"), stamped.DatumEsdMessung.toLocalTime().toString(kMomentFormat)},
        {QStringLiteral("MITARBEITER_ID"), v.Mitarbeiter_ID},
        {QStringLiteral("NAME"), v.Name},
        {QStringLiteral("MESSWERT_SCHUH_L"), v.Measurement.sWert_Schuh_L},
        {QStringLiteral("MESSWERT_SCHUH_R"), v.Measurement.sWert_Schuh_R},
        {QStringLiteral("MESSWERT_ARMBAND"), v.Measurement.sWert_Armband},
        {QStringLiteral("FEHLERCODE"), v.Measurement.sMessung_Fehlercode},
        {QStringLiteral("MESSWERTE_OK"), YesNo(v.Measurement.bMesswert_OK)},
    };
}

// An entry as a set-aside line keeps it: the identity, or for an older entry its number.
QJsonObject keptObject(const TMeasurementJournal::Entry &entry)
{
    QJsonObject object = entryObject(entry.Stamped);
    if (entry.Stamped.Kennung.isEmpty()) {
        // entryObject always writes the identity, and an empty one would make entryFrom reject the
        // set-aside line; the number replaces it, e.g. "Eintrag 7" gives 7.
        object.remove(kIdentity);
        object.insert(kEntryNumber, entry.Key.section(QLatin1Char(' '), 1).toInt());
    }
    return object;
}

QByteArray markLine(const QString &mark, const QString &key)
{
    return lineOf(QJsonObject{{mark, key}});
}

// A line that names a verdict: one with an identity, or one of an older version with a
// number (and maybe an identity too).
std::optional<TMeasurementJournal::Entry> entryFrom(const QJsonObject &o)
{
    const QStringList texts = {QStringLiteral("ZEITSTEMPEL"),      QStringLiteral("DATUM_ESD_MESSUNG"),
                               QStringLiteral("MITARBEITER_ID"),   QStringLiteral("NAME"),
                               QStringLiteral("MESSWERT_SCHUH_L"), QStringLiteral("MESSWERT_SCHUH_R"),
                               QStringLiteral("MESSWERT_ARMBAND"), QStringLiteral("FEHLERCODE"),
                               QStringLiteral("MESSWERTE_OK")};
    for (const QString &key : texts) {
        // A line lacking any text column is no entry, so Take goes on to try the marks.
        if (!o.value(key).isString())
            return std::nullopt;
    }
    const QJsonValue identity = o.value(kIdentity);
    if (!identity.isUndefined() && (!identity.isString() || identity.toString().isEmpty()))
        return std::nullopt;
    const QJsonValue number = o.value(kEntryNumber);
    // With both an identity and a number the identity becomes the key; the number alone must be
    // positive.
    if (identity.isUndefined() && (!number.isDouble() || number.toInt() <= 0))
        return std::nullopt;
    TMeasurementJournal::Entry entry;
    StampedVerdict &s = entry.Stamped;
    s.Kennung = identity.toString();
    entry.Key = s.Kennung.isEmpty() ? numberKey(number.toInt()) : s.Kennung;
    s.Zeitstempel = QDateTime::fromString(o.value(QStringLiteral("ZEITSTEMPEL")).toString(), kMomentFormat);
    s.DatumEsdMessung = QDateTime::fromString(o.value(QStringLiteral("DATUM_ESD_MESSUNG")).toString(), kMomentFormat);
    s.Verdict.Mitarbeiter_ID = o.value(QStringLiteral("MITARBEITER_ID")).toString();
    s.Verdict.Name = o.value(QStringLiteral("NAME")).toString();
    s.Verdict.Measurement.sWert_Schuh_L = o.value(QStringLiteral("MESSWERT_SCHUH_L")).toString();
    s.Verdict.Measurement.sWert_Schuh_R = o.value(QStringLiteral("MESSWERT_SCHUH_R")).toString();
    s.Verdict.Measurement.sWert_Armband = o.value(QStringLiteral("MESSWERT_ARMBAND")).toString();
    s.Verdict.Measurement.sMessung_Fehlercode = o.value(QStringLiteral("FEHLERCODE")).toString();
    s.Verdict.Measurement.bMesswert_OK = IsYes(o.value(QStringLiteral("MESSWERTE_OK")).toString());
    // Only Zeitstempel must parse; an unparsable DatumEsdMessung is kept as an invalid time.
    if (!s.Zeitstempel.isValid())
        return std::nullopt;
    return entry;
}

// The entries as the lines leave them, each line referring to those before it.
class PendingEntries {
public:
    // False when the line is none of the journal's own.
    bool Take(const QJsonObject &o)
    {
        if (std::optional<TMeasurementJournal::Entry> entry = entryFrom(o)) {
            const QJsonValue number = o.value(kEntryNumber);
            // The number is remembered even for an entry with an identity, so an older numeric
            // done mark still finds it.
            if (number.isDouble())
                m_byNumber.insert(number.toInt(), entry->Key);
            // The same verdict twice (put back while it still waited): it waits once.
            if (!m_position.contains(entry->Key)) {
                m_position.insert(entry->Key, m_entries.size());
                m_entries.push_back(std::move(*entry));
            }
            return true;
        }
        const QJsonValue done = o.value(kDone);
        if (done.isString() || done.isDouble()) {
            // Example: {"Erledigt":7} after an entry numbered 7 with identity "u" forgets "u";
            // with no such entry it forgets "Eintrag 7".
            forget(done.isString() ? done.toString() : m_byNumber.value(done.toInt(), numberKey(done.toInt())));
            return true;
        }
        const QJsonValue unknown = o.value(kUnknown);
        if (unknown.isString()) {
            m_unknown.insert(unknown.toString());
            return true;
        }
        // Written by older versions, which counted refusals; nothing to do.
        return o.value(QStringLiteral("Abgelehnt")).isDouble();
    }

    void Into(TMeasurementJournal::Contents &contents) const
    {
        // Forgotten entries are empty slots, so the rest keep their recorded order.
        for (const std::optional<TMeasurementJournal::Entry> &entry : m_entries) {
            if (entry) {
                contents.Pending.push_back(*entry);
                if (m_unknown.contains(entry->Key))
                    contents.Unknown.insert(entry->Key);
            }
        }
    }

private:
    void forget(const QString &key)
    {
        const auto it = m_position.find(key);
        if (it == m_position.end())
            return;  // done before: a mark of a given-up writer, or of a damaged line
        // The slot is reset, not erased, so the positions stored for later entries stay valid.
        m_entries[*it].reset();
        m_position.erase(it);
        m_unknown.remove(key);
    }

    std::vector<std::optional<TMeasurementJournal::Entry>> m_entries;
    QHash<QString, size_t> m_position;  // of the entries that wait
    QHash<int, QString> m_byNumber;     // older versions' numbers
    QSet<QString> m_unknown;
};

}  // namespace

// ---------------------------------------------------------------- journal

QString TMeasurementJournal::DefaultPath()
{
    return QDir(StationDataFolder()).filePath(kJournalName);
}

TMeasurementJournal::TMeasurementJournal(QString path) : m_path(std::move(path)) {}

QString TMeasurementJournal::SetAsidePath() const
{
    return QFileInfo(m_path).dir().filePath(kSetAsideName);
}

bool TMeasurementJournal::IsEmpty() const
{
    const QFileInfo info(m_path);
    // Only the size is looked at, so a file of blank lines counts as not empty and CompactIfDone
    // still reads it.
    return !info.exists() || info.size() == 0;
}

TMeasurementJournal::Contents TMeasurementJournal::Read() const
{
    // A missing journal is answered without the lock, so no lock file or folder is created.
    if (!QFileInfo::exists(m_path))
        return {};
    const JournalLock lock(m_path);
    return readUnlocked();
}

TMeasurementJournal::Contents TMeasurementJournal::readUnlocked() const
{
    Contents contents;
    PendingEntries entries;
    for (const QByteArray &line : nonEmptyLines(withoutTornLine(readAll(m_path), &contents.Torn))) {
        const std::optional<QJsonObject> object = parseLine(line);
        // Lines that fail the check sum and checked lines of an unknown shape both end up in
        // Unreadable.
        if (!object || !entries.Take(*object))
            contents.Unreadable.append(line);
    }
    entries.Into(contents);
    return contents;
}

QString TMeasurementJournal::Append(const StampedVerdict &stamped)
{
    StampedVerdict named = stamped;
    // The identity is given before writing, so the returned key is the one in the line.
    if (named.Kennung.isEmpty())
        named.Kennung = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const JournalLock lock(m_path);
    appendLines(m_path, lineOf(entryObject(named)));
    return named.Kennung;
}

bool TMeasurementJournal::MarkDone(const QString &key, const TCancellation &job)
{
    const JournalLock lock(m_path);
    // The cancellation is checked while the lock is held, so a job given up after the check cannot
    // have the lock taken from it before its mark is written.
    return job.Unless([&] { appendLines(m_path, markLine(kDone, key)); });
}

bool TMeasurementJournal::MarkUnknown(const QStringList &keys, const TCancellation &job)
{
    // An empty list returns true at once, without the lock and without looking at the job.
    if (keys.isEmpty())
        return true;
    const JournalLock lock(m_path);
    return job.Unless([&] {
        QByteArray lines;
        for (const QString &key : keys)
            lines += markLine(kUnknown, key);
        appendLines(m_path, lines);
    });
}

void TMeasurementJournal::writeAside(const Entry &entry, const QString &reason)
{
    QJsonObject object = keptObject(entry);
    object.insert(QStringLiteral("Grund"), reason);
    object.insert(QStringLiteral("Ausgesondert"), Clock::Now().toString(kMomentFormat));
    appendLines(SetAsidePath(), lineOf(object));
    StationLog::Write(QStringLiteral("Messung %1 (Mitarbeiter %2, %3) ausgesondert: %4")
                          .arg(entry.Key, entry.Stamped.Verdict.Mitarbeiter_ID,
                               entry.Stamped.Zeitstempel.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), reason));
}

bool TMeasurementJournal::SetAside(const Entry &entry, const QString &reason, const TCancellation &job)
{
    const JournalLock lock(m_path);
    return job.Unless([&] {
        // The copy is written before the done mark, so a crash between them leaves the entry in
        // both files rather than in neither.
        writeAside(entry, reason);
        appendLines(m_path, markLine(kDone, entry.Key));
    });
}

bool TMeasurementJournal::KeepAside(const StampedVerdict &stamped, const QString &reason, const TCancellation &job)
{
    const JournalLock lock(m_path);
    return job.Unless([&] { writeAside(Entry{stamped.Kennung, stamped}, reason); });
}

bool TMeasurementJournal::CompactIfDone(const TCancellation &job)
{
    // A missing or empty journal is already compact, and needs no lock.
    if (IsEmpty())
        return true;
    const JournalLock lock(m_path);
    // Read under the same lock as the emptying, so no entry can be appended in between.
    const Contents contents = readUnlocked();
    if (!contents.Pending.empty())
        return false;
    return job.Unless([&] {
        if (!contents.Unreadable.isEmpty()) {
            QByteArray lines;
            for (const QByteArray &line : contents.Unreadable) {
                // Each damaged line is kept as text with the time it was set aside; these lines
                // become set-aside items that count as damaged.
                lines += lineOf(QJsonObject{{QStringLiteral("Unlesbar"), QString::fromUtf8(line)},
                                            {QStringLiteral("Ausgesondert"), Clock::Now().toString(kMomentFormat)}});
            }
            appendLines(SetAsidePath(), lines);
            StationLog::Write(QStringLiteral("%1 unlesbare Zeile(n) des Journals der Messungen beiseitegelegt (%2).")
                                  .arg(contents.Unreadable.size())
                                  .arg(QDir::toNativeSeparators(SetAsidePath())));
        }
        if (!contents.Torn.isEmpty())
            StationLog::Write(QStringLiteral("Journal der Messungen: Rest eines nicht beendeten Schreibens (%1 Bytes) verworfen.")
                                  .arg(contents.Torn.size()));
        // The damaged lines are copied first, so a failure there throws before the journal loses
        // them.
        replaceContent(m_path, QByteArray());
    });
}

std::vector<TMeasurementJournal::SetAsideEntry> TMeasurementJournal::ReadSetAside() const
{
    if (!QFileInfo::exists(SetAsidePath()))
        return {};
    // The journal's lock guards the set-aside file too, so this read cannot cross PutBack's
    // rewrite.
    const JournalLock lock(m_path);
    return readSetAsideUnlocked();
}

std::vector<TMeasurementJournal::SetAsideEntry> TMeasurementJournal::readSetAsideUnlocked() const
{
    std::vector<SetAsideEntry> kept;
    for (const QByteArray &line : nonEmptyLines(withoutTornLine(readAll(SetAsidePath())))) {
        SetAsideEntry item;
        // Only non-empty lines are counted, so blank lines do not shift the numbers.
        item.Number = int(kept.size()) + 1;
        item.Line = line;
        if (const std::optional<QJsonObject> object = parseLine(line)) {
            // Taken from any checked line, even one that is no entry, such as a damaged line kept
            // with only its time.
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

TMeasurementJournal::SetAsideCounts TMeasurementJournal::CountSetAside() const
{
    SetAsideCounts counts;
    const QFileInfo info(SetAsidePath());
    if (!info.exists() || info.size() == 0)
        return counts;
    for (const SetAsideEntry &item : ReadSetAside())
        ++(item.Readable ? counts.Refused : counts.Damaged);
    return counts;
}

int TMeasurementJournal::PutBack(const QStringList &keys)
{
    const JournalLock lock(m_path);
    // Both files are read under one lock, so what is waiting and what is set aside match.
    const std::vector<SetAsideEntry> kept = readSetAsideUnlocked();
    QSet<QString> waiting;
    for (const Entry &entry : readUnlocked().Pending)
        waiting.insert(entry.Key);
    QByteArray entries;
    QByteArray staying;
    int putBack = 0;
    for (const SetAsideEntry &item : kept) {
        // Keys are matched against Kept.Key: the identity, or "Eintrag N" for an older entry.
        if (item.Readable && keys.contains(item.Kept.Key)) {
            ++putBack;
            // Still counted, so the line leaves the set-aside file though it is not written again.
            if (waiting.contains(item.Kept.Key))
                continue;  // put back before, and the set-aside file kept it by a crash
            // An entry of an older version was refused, so it is in no database: it may
            // take a new identity.
            StampedVerdict stamped = item.Kept.Stamped;
            if (stamped.Kennung.isEmpty())
                stamped.Kennung = QUuid::createUuid().toString(QUuid::WithoutBraces);
            waiting.insert(item.Kept.Key);
            entries += lineOf(entryObject(stamped));
        } else {
            // Lines that stay are written back as they stand, with the line break that
            // nonEmptyLines took off.
            staying += item.Line + '\n';
        }
    }
    // Journal first: a crash in between leaves the entry in both files, and its identity
    // keeps the database from taking it twice.
    if (!entries.isEmpty())
        appendLines(m_path, entries);
    // The set-aside file is rewritten only when something matched. Example: keys match 2 of 5
    // lines and one already waits, so 1 line is appended, 3 stay and 2 is returned.
    if (putBack > 0)
        replaceContent(SetAsidePath(), staying);
    return putBack;
}
