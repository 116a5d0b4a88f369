// The main screen against a database server of its own, which the tests stop (SIGSTOP)
// and whose bytes they count: the screen never waits for the server, and photos travel
// only when they have changed.

#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "db/MyConnection.h"
#include "employees/PhotoStore.h"
#include "kiosk/uFMain.h"
#include "platform/Clock.h"
#include "platform/StationLog.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "tests/support/EventWait.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"
#include "tests/support/StationGlobals.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class DataFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new QTemporaryDir();
        ASSERT_EQ(
            QProcess::execute(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server"), {QStringLiteral("start"), server->path()}), 0);
        sharedServer = qgetenv("SCHWELLWACHT_TEST_DB");
        qputenv("SCHWELLWACHT_TEST_DB", QFile::encodeName(server->filePath(QStringLiteral("connection.env"))));
        db = new TestDatabase(QStringLiteral("dataflow"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        QProcess::execute(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server"), {QStringLiteral("stop"), server->path()});
        qputenv("SCHWELLWACHT_TEST_DB", sharedServer);
        delete server;
    }

    void SetUp() override
    {
        db->ResetData();
        db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
        globals.emplace();
        UseSettingsFor(FDM, *db, folder.path());
    }
    void TearDown() override
    {
        continueServer();
        globals.reset();
    }

    static void settle() { SettleStation(20000); }
    static QStringList shown()
    {
        QStringList names;
        for (int n = 1; n <= 24; ++n) {
            auto *label = FindControl<QLabel>(FMain, QStringLiteral("lblUser%1").arg(n));
            if (!label->isHidden())
                names << label->text();
        }
        return names;
    }
    static TPictureBox *image(int n) { return FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n)); }
    void employee(const QString &nachname, const QString &abteilung, const QVariant &foto = QVariant())
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = QStringLiteral("V");
        e.abteilung = abteilung;
        e.foto = foto;
        SeedEmployee(*db, e);
    }
    // What the server has sent since it started, to every client.
    static qint64 bytesSent()
    {
        return db->Scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'BYTES_SENT'"))
            .toLongLong();
    }
    static pid_t serverPid()
    {
        QFile pid(server->filePath(QStringLiteral("mariadb.pid")));
        return pid.open(QIODevice::ReadOnly) ? pid_t(pid.readAll().trimmed().toInt()) : 0;
    }
    void stopServer()
    {
        ASSERT_EQ(::kill(serverPid(), SIGSTOP), 0);
        stopped = true;
    }
    void continueServer()
    {
        if (stopped)
            ::kill(serverPid(), SIGCONT);
        stopped = false;
    }

    // The colour in the middle of the slot's picture.
    static QColor centre(int n) { return image(n)->Picture().pixelColor(image(n)->Picture().rect().center()); }
    // The station ends and starts again, as after a reboot: everything in memory is gone,
    // the photos kept on the disk stay.
    void restart()
    {
        DestroyGlobals();
        bEinstellungen_gelesen = false;
        CreateGlobals();
        UseSettingsFor(FDM, *db, folder.path());
        FMain->FormShow();
        settle();
    }
    // The store writes on a thread of its own: waits until what it holds is as expected.
    static bool WaitForStore(const std::function<bool()> &done) { return WaitFor(done, 10000); }
    static QString md5(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }
    static QString logText()
    {
        QFile log(StationLog::Path());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    static inline QTemporaryDir *server = nullptr;
    static inline QByteArray sharedServer;
    static inline TestDatabase *db = nullptr;
    QTemporaryDir folder;
    std::optional<StationGlobals> globals;
    bool stopped = false;
};

}  // namespace

TEST_F(DataFlow, WhileTheServerIsStoppedADepartmentPressIsAnsweredAtOnce)
{
    employee(QStringLiteral("Aoi"), QStringLiteral("SMD / AOI"));
    employee(QStringLiteral("Lager"), QStringLiteral("Lager"));
    FMain->FormShow();
    settle();
    auto *lager = FindControl<QPushButton>(FMain, QStringLiteral("btnAbteilung2"));
    lager->click();
    settle();
    FindControl<QPushButton>(FMain, QStringLiteral("btnAbteilung1"))->click();
    settle();
    ASSERT_EQ(shown(), QStringList{QStringLiteral("Aoi V")});

    stopServer();
    // Answered from what the last load knew, before the worker could answer anything:
    // one pass of the event loop, no waiting for the server (how fast is for bench/).
    lager->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FMain->GridLoading());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Lager V")});

    // The worker's load hangs; after a few seconds the screen says so, still answering.
    QElapsedTimer waiting;
    waiting.start();
    while (!FMain->StatusText().contains(QStringLiteral("antwortet nicht")) && waiting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(FMain->StatusText().contains(QStringLiteral("antwortet nicht"))) << FMain->StatusText().toStdString();
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();

    // Back: the next press reloads at once.
    continueServer();
    FindControl<QPushButton>(FMain, QStringLiteral("btnAbteilung1"))->click();
    settle();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Aoi V")});
}

TEST_F(DataFlow, AChangedPhotoTravelsOnceAndAnUnchangedOneNotAgain)
{
    const QByteArray photo = MakeJpeg(1600, 1200, Qt::darkCyan);
    for (int i = 0; i < 6; ++i)
        employee(QStringLiteral("Name%1").arg(i), QStringLiteral("SMD / AOI"), photo);
    FMain->FormShow();
    settle();
    ASSERT_EQ(shown().size(), 6);
    const qint64 cacheKey = image(1)->Picture().cacheKey();

    const qint64 before = bytesSent();
    FMain->Lade_MA_Abteilung(QString());
    settle();
    const qint64 steady = bytesSent() - before;
    EXPECT_LT(steady, photo.size() / 2) << "a steady reload sent " << steady << " bytes";
    EXPECT_EQ(image(1)->Picture().cacheKey(), cacheKey);  // nothing decoded again

    // A new photo for the first employee: it arrives with the next reload, alone.
    const QByteArray changed = MakeJpeg(1600, 1200, Qt::darkRed);
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {changed, image(1)->Tag});
    const qint64 beforeChange = bytesSent();
    FMain->Lade_MA_Abteilung(QString());
    settle();
    const qint64 withChange = bytesSent() - beforeChange;
    EXPECT_GT(withChange, changed.size());
    EXPECT_LT(withChange, changed.size() + photo.size() / 2);  // not the unchanged ones
    const QColor middle = image(1)->Picture().pixelColor(image(1)->Picture().rect().center());
    EXPECT_GT(middle.red(), middle.green()) << middle.name().toStdString();
    EXPECT_LT(image(2)->Picture().pixelColor(image(2)->Picture().rect().center()).red(), 60);  // as before
}

// Photos kept on the disk between runs: a restart shows them without a byte of them from
// the server; a photo changed during a run replaces the kept one at the next reload, and
// the restart after shows the new one, still without fetching it.
TEST_F(DataFlow, ARestartShowsTheKeptPhotosWithoutFetchingThem)
{
    const QByteArray photo = MakeJpeg(1600, 1200, Qt::darkCyan);
    for (int i = 0; i < 6; ++i)
        employee(QStringLiteral("Name%1").arg(i), QStringLiteral("SMD / AOI"), photo);
    FMain->FormShow();
    settle();
    ASSERT_EQ(shown().size(), 6);
    const int first = image(1)->Tag;
    const TPhotoStore *store = FMain->Loader().PhotoStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(WaitForStore([&] { return store->Count() == 6; }));

    // Changed during the run: the next reload brings it, and it takes the old one's place.
    const QByteArray changed = MakeJpeg(1600, 1200, Qt::darkRed);
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {changed, first});
    FMain->Lade_MA_Abteilung(QString());
    settle();
    EXPECT_GT(centre(1).red(), centre(1).green());
    const QSize slot = Services().Photos.Find(first)->Size;
    EXPECT_TRUE(WaitForStore([&] {
        return QFile::exists(store->FilePath(first, md5(changed), slot)) && !QFile::exists(store->FilePath(first, md5(photo), slot));
    })) << QDir(store->Folder()).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(store->Count(), 6);

    const qint64 before = bytesSent();
    restart();
    const qint64 sent = bytesSent() - before;
    ASSERT_EQ(shown().size(), 6);
    EXPECT_LT(sent, photo.size() / 2) << "the restart sent " << sent << " bytes";
    EXPECT_GT(centre(1).red(), centre(1).green());
    for (int n = 2; n <= 6; ++n)
        EXPECT_LT(centre(n).red(), 60) << n;
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
}

// A kept photo whose file was damaged is refused on the restart, fetched again, shown,
// and kept anew; the other kept photos still travel not at all.
TEST_F(DataFlow, ADamagedKeptPhotoIsRefusedAndFetchedAgain)
{
    const QByteArray photo = MakeJpeg(1600, 1200, Qt::darkCyan);
    for (int i = 0; i < 4; ++i)
        employee(QStringLiteral("Name%1").arg(i), QStringLiteral("SMD / AOI"), photo);
    FMain->FormShow();
    settle();
    ASSERT_EQ(shown().size(), 4);
    const int second = image(2)->Tag;
    const QSize slot = Services().Photos.Find(second)->Size;
    const TPhotoStore *store = FMain->Loader().PhotoStore();
    ASSERT_TRUE(WaitForStore([&] { return store->Count() == 4; }));
    const QString path = store->FilePath(second, md5(photo), slot);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size() - 64);
        file.write("0000000000000000");
    }

    const qint64 before = bytesSent();
    restart();
    const qint64 sent = bytesSent() - before;
    ASSERT_EQ(shown().size(), 4);
    EXPECT_GT(sent, photo.size());          // the damaged one came from the server ...
    EXPECT_LT(sent, photo.size() * 3 / 2);  // ... alone
    for (int n = 1; n <= 4; ++n)
        EXPECT_LT(centre(n).red(), 60) << n;
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("das gespeicherte Foto von Mitarbeiter %1 war beschädigt").arg(second)));

    // Kept anew: the next restart fetches nothing.
    store = FMain->Loader().PhotoStore();
    ASSERT_TRUE(WaitForStore([&] { return store->Count() == 4; }));
    const qint64 again = bytesSent();
    restart();
    EXPECT_LT(bytesSent() - again, photo.size() / 2);
    EXPECT_LT(centre(2).red(), 60);
}
