#include "employees/PhotoStore.h"
#include "employees/SlotPicture.h"
#include "platform/DurableFile.h"
#include "tests/employees/SlotPhotos.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <functional>

namespace {

const QSize kSlot(178, 222);

QString version(int n)
{
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));  // like the server's MD5
}

QByteArray picture(int seed)
{
    return SlotPicture::Encode(GrainyPicture(kSlot, seed));
}

QStringList storedFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.foto*")}, QDir::Files, QDir::Name);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

// A new version of an employee's photo takes the place of the stored one, on the disk
// too: the old file goes, and a store opened later knows only the new one.
TEST(PhotoStore, ANewVersionReplacesTheStoredOne)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Fotos"));
    const QByteArray first = picture(1), second = picture(2);
    {
        TPhotoStore store(folder, TPhotoStore::DefaultLimitBytes);
        ASSERT_TRUE(store.Open()) << store.Error().toStdString();
        ASSERT_TRUE(store.Write(7, version(1), kSlot, first));
        QByteArray read;
        ASSERT_EQ(store.Read(7, version(1), kSlot, &read), TPhotoStore::ReadResult::Found);
        EXPECT_EQ(read, first);
        // Another slot size is another picture.
        EXPECT_EQ(store.Read(7, version(1), QSize(356, 444), &read), TPhotoStore::ReadResult::Missing);

        ASSERT_TRUE(store.Write(7, version(2), kSlot, second));
        EXPECT_EQ(store.Read(7, version(1), kSlot, &read), TPhotoStore::ReadResult::Missing);
        ASSERT_EQ(store.Read(7, version(2), kSlot, &read), TPhotoStore::ReadResult::Found);
        EXPECT_EQ(read, second);
        EXPECT_EQ(store.Count(), 1);
        EXPECT_EQ(storedFiles(folder), QStringList{QFileInfo(store.FilePath(7, version(2), kSlot)).fileName()});
    }
    TPhotoStore again(folder, TPhotoStore::DefaultLimitBytes);
    ASSERT_TRUE(again.Open()) << again.Error().toStdString();
    QByteArray read;
    EXPECT_EQ(again.Read(7, version(1), kSlot, &read), TPhotoStore::ReadResult::Missing);
    ASSERT_EQ(again.Read(7, version(2), kSlot, &read), TPhotoStore::ReadResult::Found);
    EXPECT_EQ(read, second);
    EXPECT_EQ(again.Bytes(), QFileInfo(again.FilePath(7, version(2), kSlot)).size());
}

// Whatever happened to a file – a torn write, a flipped bit, another employee's picture
// under this name, a format of another program version – it is refused and deleted, in
// the run that finds it and in a later one.
TEST(PhotoStore, ADamagedFileIsRefusedAndDeleted)
{
    const QByteArray good = picture(3), other = picture(4);
    struct Case {
        const char *what;
        std::function<QByteArray(const QByteArray &file, const QByteArray &otherFile)> damage;
    };
    const Case cases[] = {
        {"a flipped bit in the picture",
         [](QByteArray f, const QByteArray &) {
             f[f.size() - 100] = char(f.at(f.size() - 100) ^ 0x10);
             return f;
         }},
        {"cut short", [](const QByteArray &f, const QByteArray &) { return f.left(f.size() / 2); }},
        {"empty", [](const QByteArray &, const QByteArray &) { return QByteArray(); }},
        {"only the header", [](const QByteArray &f, const QByteArray &) { return f.left(f.indexOf('\n', 8) + 1); }},
        {"another employee's file", [](const QByteArray &, const QByteArray &o) { return o; }},
        {"another format", [](QByteArray f, const QByteArray &) { return f.replace("SWFOTO1", "SWFOTO9"); }},
        {"grown by a byte", [](const QByteArray &f, const QByteArray &) { return f + 'x'; }},
    };
    for (const bool reopen : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (reopen ? ", found by a later run" : ""));
            QTemporaryDir dir;
            auto store = std::make_unique<TPhotoStore>(dir.path(), TPhotoStore::DefaultLimitBytes);
            ASSERT_TRUE(store->Open());
            ASSERT_TRUE(store->Write(1, version(1), kSlot, good));
            ASSERT_TRUE(store->Write(2, version(1), kSlot, other));
            const QString path = store->FilePath(1, version(1), kSlot);
            writeFile(path, c.damage(readFile(path), readFile(store->FilePath(2, version(1), kSlot))));
            if (reopen) {
                store.reset();
                store = std::make_unique<TPhotoStore>(dir.path(), TPhotoStore::DefaultLimitBytes);
                ASSERT_TRUE(store->Open());
            }
            QByteArray read = "unberührt";
            EXPECT_EQ(store->Read(1, version(1), kSlot, &read), TPhotoStore::ReadResult::Damaged);
            EXPECT_EQ(read, QByteArray("unberührt"));
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_EQ(store->Read(1, version(1), kSlot, &read), TPhotoStore::ReadResult::Missing);
            EXPECT_EQ(store->Count(), 1);
            EXPECT_EQ(store->Bytes(), QFileInfo(store->FilePath(2, version(1), kSlot)).size());
            // The other employee's picture is untouched; the photo can be stored anew.
            EXPECT_EQ(store->Read(2, version(1), kSlot, &read), TPhotoStore::ReadResult::Found);
            ASSERT_TRUE(store->Write(1, version(1), kSlot, good));
            EXPECT_EQ(store->Read(1, version(1), kSlot, &read), TPhotoStore::ReadResult::Found);
            EXPECT_EQ(read, good);
        }
    }
}

// The folder never holds more than its bound; what goes is what was used longest ago,
// also as a later run sees it.
TEST(PhotoStore, StaysWithinItsBoundDroppingTheLongestUnused)
{
    QTemporaryDir dir;
    QList<QByteArray> pictures;
    for (int id = 1; id <= 6; ++id)
        pictures << picture(id);
    qint64 largest = 0;
    for (const QByteArray &p : pictures)
        largest = std::max<qint64>(largest, p.size());
    const qint64 fileSize = largest + 200;  // the header is well below 200 bytes

    {
        TPhotoStore store(dir.path(), 5 * fileSize);
        ASSERT_TRUE(store.Open());
        for (int id = 1; id <= 5; ++id) {
            ASSERT_TRUE(store.Write(id, version(id), kSlot, pictures.at(id - 1)));
            QThread::msleep(5);  // the files' times tell the order to the next run
        }
        EXPECT_EQ(store.Count(), 5);
        EXPECT_EQ(store.Read(1, version(1), kSlot, nullptr), TPhotoStore::ReadResult::Found);  // 2 is now the longest unused
        QThread::msleep(5);
        ASSERT_TRUE(store.Write(6, version(6), kSlot, pictures.at(5)));
        ASSERT_TRUE(store.Write(6, version(6), kSlot, pictures.at(5)));  // the same again changes nothing
        EXPECT_EQ(store.Count(), 5);
        EXPECT_LE(store.Bytes(), store.LimitBytes());
        EXPECT_EQ(store.Read(2, version(2), kSlot, nullptr), TPhotoStore::ReadResult::Missing);
        EXPECT_FALSE(QFile::exists(store.FilePath(2, version(2), kSlot)));
        EXPECT_EQ(storedFiles(dir.path()).size(), 5);
    }
    // A later run with a smaller bound keeps the three used last: 6, 1 and 5.
    TPhotoStore smaller(dir.path(), 3 * fileSize);
    ASSERT_TRUE(smaller.Open());
    EXPECT_EQ(smaller.Count(), 3);
    EXPECT_LE(smaller.Bytes(), smaller.LimitBytes());
    for (int id : {1, 5, 6})
        EXPECT_EQ(smaller.Read(id, version(id), kSlot, nullptr), TPhotoStore::ReadResult::Found) << id;
    EXPECT_EQ(storedFiles(dir.path()).size(), 3);

    qint64 onDisk = 0;
    for (const QFileInfo &file : QDir(dir.path()).entryInfoList({QStringLiteral("*.foto")}, QDir::Files))
        onDisk += file.size();
    EXPECT_EQ(onDisk, smaller.Bytes());
}

// Two stations on one machine: each user has a folder of their own, a folder is held by
// one station at a time, and a folder of another user is not used at all.
TEST(PhotoStore, TwoStationsNeverShareOneStore)
{
    QTemporaryDir dir;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("anna/.cache")).toUtf8());
    const QString anna = TPhotoStore::DefaultFolder();
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("bert/.cache")).toUtf8());
    const QString bert = TPhotoStore::DefaultFolder();
    qputenv("XDG_CACHE_HOME", oldCache);
    EXPECT_NE(anna, bert);
    EXPECT_TRUE(anna.startsWith(dir.filePath(QStringLiteral("anna/.cache/")))) << anna.toStdString();

    // Two stations of one user on one folder: the second works without the store.
    TPhotoStore first(anna, TPhotoStore::DefaultLimitBytes);
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(first.Write(1, version(1), kSlot, picture(1)));
    {
        TPhotoStore second(anna, TPhotoStore::DefaultLimitBytes);
        EXPECT_FALSE(second.Open());
        EXPECT_EQ(second.Error(), QStringLiteral("Der Fotospeicher %1 wird schon von einer anderen Station benutzt.").arg(anna));
        EXPECT_FALSE(second.Write(1, version(2), kSlot, picture(2)));
        EXPECT_EQ(second.Read(1, version(1), kSlot, nullptr), TPhotoStore::ReadResult::Missing);
    }
    EXPECT_EQ(first.Read(1, version(1), kSlot, nullptr), TPhotoStore::ReadResult::Found);
    EXPECT_EQ(storedFiles(anna).size(), 1);

    // Only the owner can read the photos.
    EXPECT_EQ(QFileInfo(anna).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(first.FilePath(1, version(1), kSlot)).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    // A folder that belongs to somebody else (a cache folder set to a shared place).
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    const QString foreign = dir.filePath(QStringLiteral("fremd"));
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_EQ(chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    TPhotoStore theirs(foreign, TPhotoStore::DefaultLimitBytes);
    EXPECT_FALSE(theirs.Open());
    EXPECT_EQ(theirs.Error(),
              QStringLiteral("Der Ordner %1 gehört einem anderen Benutzer; die Station speichert dort keine Fotos.").arg(foreign));
    EXPECT_TRUE(QDir(foreign).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// A version is part of a file name: only letters and digits, as the server's are.
TEST(PhotoStore, OnlyVersionsOfLettersAndDigitsAreStored)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Fotos"));
    TPhotoStore store(folder, TPhotoStore::DefaultLimitBytes);
    ASSERT_TRUE(store.Open());
    for (const QString &bad : {QString(), QStringLiteral("../../x"), QStringLiteral("a/b"), QStringLiteral("a b"), QStringLiteral("ä"),
                               QStringLiteral("x").repeated(65)}) {
        EXPECT_FALSE(store.Write(1, bad, kSlot, picture(1))) << bad.toStdString();
        EXPECT_EQ(store.Read(1, bad, kSlot, nullptr), TPhotoStore::ReadResult::Missing) << bad.toStdString();
    }
    EXPECT_TRUE(storedFiles(folder).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("Fotos")});
}

// What a crash left behind: the temporary file of a write, and two versions of one
// picture when the old file had not gone yet. Files that are not the store's stay.
TEST(PhotoStore, OpeningClearsWhatAnInterruptedRunLeft)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("1_178x222_%1.foto").arg(version(1)));
    {
        TPhotoStore store(dir.path(), TPhotoStore::DefaultLimitBytes);
        ASSERT_TRUE(store.Open());
        ASSERT_TRUE(store.Write(1, version(1), kSlot, picture(1)));
        ASSERT_TRUE(QFile::copy(old, dir.filePath(QStringLiteral("aside"))));
        ASSERT_TRUE(store.Write(1, version(2), kSlot, picture(2)));
    }
    // The newer version written, the older one not removed yet: as a crash leaves it.
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("aside")), old));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime);
    }
    writeFile(dir.filePath(QStringLiteral("3_178x222_%1.foto.neu").arg(version(1))), "halb");
    writeFile(dir.filePath(QStringLiteral("Notizen.txt")), "nicht vom Speicher");

    TPhotoStore store(dir.path(), TPhotoStore::DefaultLimitBytes);
    ASSERT_TRUE(store.Open());
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Read(1, version(2), kSlot, nullptr), TPhotoStore::ReadResult::Found);
    EXPECT_EQ(storedFiles(dir.path()), QStringList{QFileInfo(store.FilePath(1, version(2), kSlot)).fileName()});
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Notizen.txt"))));
}

// A disk that refuses the write (full): the store stays as it was, the old picture
// readable, and says why.
TEST(PhotoStore, AFullDiskLeavesTheStoreAsItWas)
{
    struct FullDisk {
        static long long write(int, const char *, std::size_t)
        {
            errno = ENOSPC;
            return -1;
        }
    };
    QTemporaryDir dir;
    TPhotoStore store(dir.path(), TPhotoStore::DefaultLimitBytes);
    ASSERT_TRUE(store.Open());
    ASSERT_TRUE(store.Write(1, version(1), kSlot, picture(1)));
    const qint64 bytes = store.Bytes();

    const DurableFile::Operations full{&FullDisk::write, DurableFile::SystemOperations().sync};
    DurableFile::SetOperations(&full);
    QString error;
    const bool written = store.Write(1, version(2), kSlot, picture(2), &error);
    DurableFile::SetOperations(nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, qt_error_string(ENOSPC));
    EXPECT_EQ(store.Bytes(), bytes);
    EXPECT_EQ(store.Read(1, version(1), kSlot, nullptr), TPhotoStore::ReadResult::Found);
    EXPECT_EQ(storedFiles(dir.path()).size(), 1);
}
