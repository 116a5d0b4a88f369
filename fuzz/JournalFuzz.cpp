// Bytes as the journal file of unsaved measurements, read back as the station reads it
// after a restart.

#include "fuzz/FuzzCheck.h"
#include "measurement/MeasurementJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("Messungen-Journal.txt"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    const TMeasurementJournal journal(path);
    const TMeasurementJournal::Contents contents = journal.Read();
    for (const TMeasurementJournal::Entry &entry : contents.Pending) {
        FUZZ_CHECK(entry.Id > 0);
        FUZZ_CHECK(entry.Id <= contents.LastId);
        FUZZ_CHECK(entry.Stamped.Zeitstempel.isValid());
    }
    for (auto it = contents.Refusals.begin(); it != contents.Refusals.end(); ++it)
        FUZZ_CHECK(it.value() > 0);
    FUZZ_CHECK(contents.EndsWithLineBreak == (size == 0 || data[size - 1] == '\n'));
    return 0;
}
