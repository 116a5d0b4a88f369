#include "platform/DurableFile.h"

#include "measurement/logic/MeasurementJournal.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// What the disk does in a test: at most a few bytes per write, or failures on demand.
struct Disk {
    static inline std::size_t bytesPerWrite = 0;  // 0: all at once
    static inline int failWritesWith = 0;         // errno of a failing write, 0: none
    static inline bool failSync = false;

    static long long write(int fd, const char *data, std::size_t size)
    {
        if (failWritesWith != 0) {
            errno = failWritesWith;
            return -1;
        }
        return DurableFile::SystemOperations().write(fd, data, bytesPerWrite ? std::min(size, bytesPerWrite) : size);
    }
    static bool sync(int fd)
    {
        if (failSync) {
            errno = EIO;
            return false;
        }
        return DurableFile::SystemOperations().sync(fd);
    }
};

class JournalDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        Disk::bytesPerWrite = 0;
        Disk::failWritesWith = 0;
        Disk::failSync = false;
        DurableFile::SetOperations(&operations);
    }
    void TearDown() override { DurableFile::SetOperations(nullptr); }

    QString path(const QString &name) const { return dir.filePath(name); }
    static QByteArray content(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    DurableFile::Operations operations{&Disk::write, &Disk::sync};
    QTemporaryDir dir;
};

StampedVerdict AnyVerdict()
{
    StampedVerdict s;
    s.Verdict.Mitarbeiter_ID = QStringLiteral("12");
    s.Verdict.Name = QStringLiteral("mueller");
    s.Zeitstempel = QDateTime(QDate(2025, 3, 4), QTime(7, 15, 0));
    s.DatumEsdMessung = s.Zeitstempel;
    s.Kennung = QStringLiteral("a0c1e2f3-0000-4000-8000-000000000001");
    return s;
}

}  // namespace

TEST_F(JournalDisk, ShortWritesStillPutEveryByteDown)
{
    Disk::bytesPerWrite = 3;
    TMeasurementJournal journal(path(QStringLiteral("journal.txt")));
    StampedVerdict second = AnyVerdict();
    second.Kennung = QStringLiteral("a0c1e2f3-0000-4000-8000-000000000002");
    journal.Append(AnyVerdict());
    journal.Append(second);
    EXPECT_EQ(journal.Read().Pending.size(), 2u);
    EXPECT_TRUE(journal.Read().Unreadable.isEmpty());
}

TEST_F(JournalDisk, AFailedWriteOrFlushIsReportedAndNeverTakenForSuccess)
{
    struct Case {
        const char *what;
        int writeError;
        bool syncFails;
    };
    for (const Case &c : {Case{"disk full", ENOSPC, false}, Case{"flush to the disk fails", 0, true}}) {
        SCOPED_TRACE(c.what);
        Disk::failWritesWith = c.writeError;
        Disk::failSync = c.syncFails;
        TMeasurementJournal journal(path(QStringLiteral("%1.txt").arg(c.writeError)));
        try {
            journal.Append(AnyVerdict());
            ADD_FAILURE() << "no exception";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Das Journal der Messungen"))) << e.Message().toStdString();
        }
    }
}

TEST_F(JournalDisk, AFailedReplaceLeavesTheOldContent)
{
    const QString file = path(QStringLiteral("datei.txt"));
    DurableFile::Replace(file, "alt\n");
    Disk::failSync = true;
    EXPECT_THROW(DurableFile::Replace(file, "neu\n"), EInOutError);
    EXPECT_EQ(content(file), QByteArray("alt\n"));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".neu")));
}
