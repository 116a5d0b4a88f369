// Bytes as the journal of verdicts on their way to the database and as its set-aside
// file, read back as the station (after a restart) and the administrator's tool read them.

#include "fuzz/FuzzCheck.h"
#include "measurement/logic/MeasurementJournal.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>

namespace {

void writeFile(const QString &path, const std::uint8_t *data, std::size_t size)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static const TMeasurementJournal journal(dir.filePath(QStringLiteral("Messungen-Journal.txt")));
    writeFile(journal.Path(), data, size);
    writeFile(journal.SetAsidePath(), data, size);

    const TMeasurementJournal::Contents contents = journal.Read();
    QSet<QString> keys;
    for (const TMeasurementJournal::Entry &entry : contents.Pending) {
        FUZZ_CHECK(!entry.Key.isEmpty());
        FUZZ_CHECK(!keys.contains(entry.Key));  // a verdict waits once
        keys.insert(entry.Key);
        FUZZ_CHECK(entry.Stamped.Zeitstempel.isValid());
    }
    int number = 0;
    for (const TMeasurementJournal::SetAsideEntry &kept : journal.ReadSetAside()) {
        FUZZ_CHECK(kept.Number > number);
        number = kept.Number;
    }
    return 0;
}
