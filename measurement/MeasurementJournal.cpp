/*
 * Keeps an append-only journal of measurement verdicts in a text file: one compact JSON object per
 * line, then a tab and a checksum. Entries get increasing ids, and later lines mark an id done
 * ("Erledigt") or refused ("Abgelehnt"). Read replays every line to work out what is still
 * pending, how often each entry was refused, and which lines could not be read. Every write goes
 * through writeThrough, which flushes to the disk before returning and throws EInOutError on
 * failure. SetAside copies an entry to a second file before marking it done, and CompactIfDone
 * empties the journal only once nothing is pending.
 */
#include "measurement/MeasurementJournal.h"

#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QString kJournalName = QStringLiteral("Messungen-Journal.txt");
const QString kSetAsideName = QStringLiteral("Messungen-Journal-ausgesondert.txt");
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// ---------------------------------------------------------------- writing through to the disk

#ifdef Q_OS_WIN
int openForWriting(const QString &path, bool truncate)
{
    // _O_BINARY leaves every '\n' as written, so Read's split and the line checksums see the same
    // bytes; _O_APPEND puts each write at the file's current end.
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (truncate ? _O_TRUNC : _O_APPEND);
    return _wopen(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), flags, _S_IREAD | _S_IWRITE);
}
// A single _write takes an unsigned count, so the size is capped at INT_MAX and the loop in
// writeThrough sends larger buffers in pieces.
long long writeSome(int fd, const char *data, size_t size) { return _write(fd, data, unsigned(std::min<size_t>(size, INT_MAX))); }
bool syncFile(int fd) { return _commit(fd) == 0; }
void closeFile(int fd) { _close(fd); }
void syncFolder(const QString &) {}  // NTFS records a new name together with the file's data
#else
int openForWriting(const QString &path, bool truncate)
{
    // Owner only: the journal holds names of employees.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    return ::open(QFile::encodeName(path).constData(), flags, 0600);
}
long long writeSome(int fd, const char *data, size_t size) { return ::write(fd, data, size); }
bool syncFile(int fd) { return ::fsync(fd) == 0; }
void closeFile(int fd) { ::close(fd); }
// A file created a moment ago survives a power loss only once its folder entry is on disk.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

[[noreturn]] void failWriting(const QString &path, int error)
{
    throw EInOutError(QStringLiteral("Das Journal der Messungen \"%1\" kann nicht geschrieben werden: %2")
                          .arg(QDir::toNativeSeparators(path), qt_error_string(error)));
}

// An empty or unopenable file counts as ending in a line break, so nothing gets prepended then.
bool endsWithLineBreak(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true;
    char last = '\n';
    file.seek(file.size() - 1);
    file.getChar(&last);
    return last == '\n';
}

// Writes bytes (appended, or as the whole new content) and returns once they are on the disk.
void writeThrough(const QString &path, QByteArray bytes, bool truncate)
{
    const QFileInfo info(path);
    // Only a new file needs its folder synced afterwards, and only an existing one can end in a
    // torn line.
    const bool created = !info.exists();
    // QDir gives no error code for a failed mkpath, so ENOENT stands in for the report.
    if (created && !QDir().mkpath(info.absolutePath()))
        failWriting(path, ENOENT);
    // After a torn last line the next line must start on a line of its own.
    if (!truncate && !created && !endsWithLineBreak(path))
        bytes.prepend('\n');

    const int fd = openForWriting(path, truncate);
    if (fd < 0)
        failWriting(path, errno);
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is retried, and any other failure or zero-byte write closes the file and
    // throws.
    while (left > 0) {
        const long long written = writeSome(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = errno;
            closeFile(fd);
            failWriting(path, error);
        }
        data += written;
        left -= size_t(written);
    }
    // The caller may treat the line as stored only after this flush has succeeded.
    if (!syncFile(fd)) {
        const int error = errno;
        closeFile(fd);
        failWriting(path, error);
    }
    closeFile(fd);
    if (created)
        syncFolder(info.absolutePath());
}

// ---------------------------------------------------------------- lines

QByteArray checkSumOf(const QByteArray &payload)
{
    // The first 16 hex digits of the SHA-256 of the payload; a line torn by a power loss fails
    // this check.
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex().left(16);
}

QByteArray lineOf(const QJsonObject &object)
{
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // JSON escapes control characters inside strings, so the payload holds no raw newline or tab
    // and each record stays on one line with a single separator.
    return payload + '\t' + checkSumOf(payload) + '\n';
}

std::optional<QJsonObject> parseLine(const QByteArray &line)
{
    // The last tab is taken because only the checksum follows it.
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

QJsonObject entryObject(int id, const StampedVerdict &stamped)
{
    const MeasurementVerdict &v = stamped.Verdict;
    return QJsonObject{
        {QStringLiteral("Eintrag"), id},
        {QStringLiteral("ZEITSTEMPEL"), stamped.Zeitstempel.toLocalTime().toString(kMomentFormat)},
        {QStringLiteral("DATUM_ESD_MESSUNG"), stamped.DatumEsdMessung.toLocalTime().toString(kMomentFormat)},
        {QStringLiteral("MITARBEITER_ID"), v.Mitarbeiter_ID},
        {QStringLiteral("NAME"), v.Name},
        {QStringLiteral("MESSWERT_SCHUH_L"), v.Werte.sWert_Schuh_L},
        {QStringLiteral("MESSWERT_SCHUH_R"), v.Werte.sWert_Schuh_R},
        {QStringLiteral("MESSWERT_ARMBAND"), v.Werte.sWert_Armband},
        {QStringLiteral("FEHLERCODE"), v.Werte.sMessung_Fehlercode},
        {QStringLiteral("MESSWERTE_OK"), MesswerteOkFlag(v.Werte)},
    };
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
    TMeasurementJournal::Entry entry;
    // A missing or non-numeric id reads as 0 and is rejected below; DATUM_ESD_MESSUNG is not
    // checked for validity.
    entry.Id = o.value(QStringLiteral("Eintrag")).toInt();
    StampedVerdict &s = entry.Stamped;
    s.Zeitstempel = QDateTime::fromString(o.value(QStringLiteral("ZEITSTEMPEL")).toString(), kMomentFormat);
    s.DatumEsdMessung = QDateTime::fromString(o.value(QStringLiteral("DATUM_ESD_MESSUNG")).toString(), kMomentFormat);
    s.Verdict.Mitarbeiter_ID = o.value(QStringLiteral("MITARBEITER_ID")).toString();
    s.Verdict.Name = o.value(QStringLiteral("NAME")).toString();
    s.Verdict.Werte.sWert_Schuh_L = o.value(QStringLiteral("MESSWERT_SCHUH_L")).toString();
    s.Verdict.Werte.sWert_Schuh_R = o.value(QStringLiteral("MESSWERT_SCHUH_R")).toString();
    s.Verdict.Werte.sWert_Armband = o.value(QStringLiteral("MESSWERT_ARMBAND")).toString();
    s.Verdict.Werte.sMessung_Fehlercode = o.value(QStringLiteral("FEHLERCODE")).toString();
    s.Verdict.Werte.bMesswert_OK = o.value(QStringLiteral("MESSWERTE_OK")).toString() == QLatin1String("J");
    if (entry.Id <= 0 || !s.Zeitstempel.isValid())
        return std::nullopt;
    return entry;
}

// The id a line refers to, 0 for none.
int idOf(const QJsonObject &o, const QString &key)
{
    const QJsonValue value = o.value(key);
    // Only JSON numbers count, so an id written as the string "5" gives 0.
    return value.isDouble() ? value.toInt() : 0;
}

}  // namespace

// ---------------------------------------------------------------- journal

QString TMeasurementJournal::DefaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(kJournalName);
}

TMeasurementJournal::TMeasurementJournal(QString path) : m_path(std::move(path)) {}

// The set-aside file lies in the same folder as the journal.
QString TMeasurementJournal::SetAsidePath() const { return QFileInfo(m_path).dir().filePath(kSetAsideName); }

bool TMeasurementJournal::IsEmpty() const
{
    const QFileInfo info(m_path);
    // A file holding only blank lines is not empty here, although Read finds nothing in it.
    return !info.exists() || info.size() == 0;
}

TMeasurementJournal::Contents TMeasurementJournal::Read() const
{
    Contents contents;
    QFile file(m_path);
    if (!file.exists())
        return contents;
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Das Journal der Messungen \"%1\" kann nicht gelesen werden: %2")
                              .arg(QDir::toNativeSeparators(m_path), file.errorString()));
    const QByteArray all = file.readAll();
    // An empty file counts as ending in a line break.
    contents.EndsWithLineBreak = all.isEmpty() || all.endsWith('\n');

    std::vector<Entry> entries;
    QSet<int> done;
    QMap<int, int> refusals;
    for (const QByteArray &line : all.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const std::optional<QJsonObject> object = parseLine(line);
        std::optional<Entry> entry;
        int id = 0;
        // An object that has an "Eintrag" id but fails entryFrom falls through to the later tests,
        // finds no "Erledigt" or "Abgelehnt" id, and ends in Unreadable, so its id is not counted
        // in LastId.
        if (object && (id = idOf(*object, QStringLiteral("Eintrag"))) > 0 && (entry = entryFrom(*object))) {
            entries.push_back(*entry);
        } else if (object && (id = idOf(*object, QStringLiteral("Erledigt"))) > 0) {
            done.insert(id);
        } else if (object && (id = idOf(*object, QStringLiteral("Abgelehnt"))) > 0) {
            ++refusals[id];
        } else {
            contents.Unreadable.append(line);
            continue;
        }
        // Every id ever named counts, so a new entry never takes the id of a done mark
        // whose own entry line was damaged.
        contents.LastId = std::max(contents.LastId, id);
    }
    // Done marks are collected over the whole file first, so a mark hides its entry wherever it
    // stands; entries keep their file order.
    for (const Entry &entry : entries) {
        if (done.contains(entry.Id))
            continue;
        contents.Pending.push_back(entry);
        if (refusals.contains(entry.Id))
            contents.Refusals.insert(entry.Id, refusals.value(entry.Id));
    }
    return contents;
}

int TMeasurementJournal::Append(const StampedVerdict &stamped)
{
    // Append reads the whole file to find the next id: with entries 1 to 3 and a done mark for 4
    // whose entry line was damaged, LastId is 4 and the new entry gets 5.
    const int id = Read().LastId + 1;
    writeThrough(m_path, lineOf(entryObject(id, stamped)), false);
    return id;
}

void TMeasurementJournal::MarkDone(int id)
{
    // The id is not checked against the entries; a mark for an unknown id only raises LastId.
    writeThrough(m_path, lineOf(QJsonObject{{QStringLiteral("Erledigt"), id}}), false);
}

void TMeasurementJournal::MarkRefused(int id, const QString &reason)
{
    writeThrough(m_path, lineOf(QJsonObject{{QStringLiteral("Abgelehnt"), id}, {QStringLiteral("Grund"), reason}}), false);
}

void TMeasurementJournal::SetAside(const Entry &entry, const QString &reason)
{
    QJsonObject object = entryObject(entry.Id, entry.Stamped);
    object.insert(QStringLiteral("Grund"), reason);
    object.insert(QStringLiteral("Ausgesondert"), Clock::Now().toString(kMomentFormat));
    writeThrough(SetAsidePath(), lineOf(object), false);
    // The copy is flushed before the done mark is written, so a crash in between leaves the entry
    // pending. At worst it is set aside twice, never lost.
    MarkDone(entry.Id);
}

// Returns false and leaves the file alone while any entry is pending; returns true once the
// journal is empty or has just been emptied.
bool TMeasurementJournal::CompactIfDone()
{
    if (IsEmpty())
        return true;
    const Contents contents = Read();
    if (!contents.Pending.empty())
        return false;
    if (!contents.Unreadable.isEmpty()) {
        QByteArray lines;
        // Unreadable lines are kept as strings in the set-aside file before the truncation below
        // removes them from the journal.
        for (const QByteArray &line : contents.Unreadable) {
            lines += lineOf(QJsonObject{{QStringLiteral("Unlesbar"), QString::fromUtf8(line)},
                                        {QStringLiteral("Ausgesondert"), Clock::Now().toString(kMomentFormat)}});
        }
        writeThrough(SetAsidePath(), lines, false);
    }
    // With an empty buffer the write loop is skipped, but the truncation is still flushed; done
    // and refusal marks go too, which is harmless now that nothing is pending.
    writeThrough(m_path, QByteArray(), true);
    return true;
}
