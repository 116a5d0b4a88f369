// The grid's data flow without a window: the loader with the station's database worker,
// roster and photo cache on the real server, and a proxy that can make the server hang.

#include "kiosk/logic/GridLoader.h"
#include "kiosk/logic/MainStatus.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "platform/Clock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FreezingProxy.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kSmd = QStringLiteral("SMD / AOI");
const QSize kSlot(180, 225);

EmployeeSeed person(const QString &nachname, const QString &vorname, const QString &abteilung)
{
    EmployeeSeed seed;
    seed.nachname = nachname;
    seed.vorname = vorname;
    seed.abteilung = abteilung;
    return seed;
}

class GridLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("loader")); }
    static void TearDownTestSuite() { delete db; }

    void SetUp() override
    {
        Boxes().Clear();
        db->ResetData();
        db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
        EmployeeSeed withPhoto = person(QStringLiteral("Müller"), QStringLiteral("Eva"), kSmd);
        withPhoto.foto = MakeJpeg(40, 50);
        withPhoto.personalnummer = QStringLiteral("4711");
        mueller = SeedEmployee(*db, withPhoto);
        SeedEmployee(*db, person(QStringLiteral("Schmidt"), QStringLiteral("Jan"), kSmd));
        SeedEmployee(*db, person(QStringLiteral("Weber"), QStringLiteral("Ida"), QStringLiteral("Lager")));
    }
    void TearDown() override
    {
        loader.reset();
        worker.reset();
        proxy.reset();
        Boxes().Clear();
    }

    // The loader on a worker; through a proxy that can freeze the connection when asked.
    void start(bool throughProxy = false)
    {
        TMyConnection station;
        db->Configure(&station);
        if (throughProxy) {
            proxy = std::make_unique<FreezingProxy>(quint16(TestDatabase::Server().port));
            station.Server = QStringLiteral("127.0.0.1");
            station.Port = proxy->Port();
        }
        worker = std::make_unique<TDatabaseWorker>();
        worker->SetSettings(WorkerSettingsOf(station));
        loader = std::make_unique<TGridLoader>();
        loader->UseServices(worker.get(), &roster, &photos);
    }
    // The worker has answered, and the photos asked for have been decoded.
    bool idle()
    {
        do {
            if (!worker->WaitForIdle(20000) || (loader && !loader->WaitForPhotos(20000)))
                return false;
        } while (worker->Pending() > 0);
        return true;
    }
    static QStringList names(const QList<EmployeeRow> &rows)
    {
        QStringList list;
        for (const EmployeeRow &row : rows)
            list << row.Caption();
        return list;
    }

    static TestDatabase *db;
    int mueller = 0;
    TRoster roster;
    TPhotoCache photos;
    std::unique_ptr<FreezingProxy> proxy;
    std::unique_ptr<TDatabaseWorker> worker;
    std::unique_ptr<TGridLoader> loader;
};
TestDatabase *GridLoaderTest::db = nullptr;

// The four jobs, each answered with its signal and what it put into the roster or cache.
TEST_F(GridLoaderTest, TheFourJobsAnswerWithTheirSignals)
{
    start();
    QSignalSpy departments(loader.get(), &TGridLoader::departmentsLoaded);
    QSignalSpy grid(loader.get(), &TGridLoader::gridLoaded);
    QSignalSpy answered(loader.get(), &TGridLoader::serverAnswered);
    QSignalSpy fetched(loader.get(), &TGridLoader::photosFetched);
    QSignalSpy badge(loader.get(), &TGridLoader::badgeAnswered);

    loader->LoadDepartments();
    loader->LoadGrid(kSmd, false);
    EXPECT_TRUE(loader->GridLoading());
    ASSERT_TRUE(idle());
    ASSERT_EQ(departments.size(), 1);
    EXPECT_TRUE(departments.at(0).at(0).toStringList().contains(kSmd));
    EXPECT_TRUE(loader->DepartmentsLoaded());
    ASSERT_EQ(grid.size(), 1);
    EXPECT_EQ(grid.at(0).at(0).toString(), kSmd);
    EXPECT_EQ(answered.size(), 1);
    EXPECT_FALSE(loader->GridLoading());
    EXPECT_EQ(names(roster.Department(kSmd)), (QStringList{QStringLiteral("Müller Eva"), QStringLiteral("Schmidt Jan")}));

    loader->FetchPhotos(roster.Department(kSmd), kSlot);
    EXPECT_TRUE(loader->PhotosInFlight());
    ASSERT_TRUE(idle());
    // In steps: a photo with a version goes the small picture's way, one without (Schmidt's
    // missing photo) straight to the photos.
    EXPECT_GE(fetched.size(), 1);
    EXPECT_FALSE(loader->PhotosInFlight());
    ASSERT_NE(photos.Find(mueller), nullptr);
    EXPECT_EQ(photos.Find(mueller)->Image.size(), kSlot);
    // Known at this size and version: nothing is fetched again.
    loader->FetchPhotos(roster.Department(kSmd), kSlot);
    EXPECT_FALSE(loader->PhotosInFlight());

    loader->FindBadge(7, QStringLiteral("4711"));
    ASSERT_TRUE(idle());
    ASSERT_EQ(badge.size(), 1);
    EXPECT_EQ(badge.at(0).at(0).toULongLong(), 7u);
    EXPECT_EQ(badge.at(0).at(1).value<QList<int>>(), QList<int>{mueller});
    EXPECT_TRUE(badge.at(0).at(2).toBool());
    EXPECT_TRUE(Boxes().boxes.empty());
}

// A load asked for while one runs follows it, for the department asked last.
TEST_F(GridLoaderTest, ALoadAskedForWhileOneRunsFollowsIt)
{
    start();
    QSignalSpy grid(loader.get(), &TGridLoader::gridLoaded);
    loader->LoadGrid(kSmd, true);
    loader->LoadGrid(QStringLiteral("Lager"), false);
    loader->LoadGrid(QStringLiteral("Lager"), false);
    ASSERT_TRUE(idle());
    ASSERT_EQ(grid.size(), 2);
    EXPECT_EQ(grid.at(0).at(0).toString(), kSmd);
    EXPECT_EQ(grid.at(1).at(0).toString(), QStringLiteral("Lager"));
    EXPECT_EQ(names(roster.Department(QStringLiteral("Lager"))), QStringList{QStringLiteral("Weber Ida")});
}

// A statement the server refuses: the error report once per text, no outage; the same
// refusal on the next reload says nothing more.
TEST_F(GridLoaderTest, ARefusedStatementIsReportedOnceAndIsNoOutage)
{
    start();
    db->Exec(QStringLiteral("RENAME TABLE VORGABEN_ABTEILUNG TO VORGABEN_ABTEILUNG_WEG"));
    for (int i = 0; i < 3; ++i) {
        loader->LoadDepartments();
        loader->LoadGrid(kSmd, false);
        ASSERT_TRUE(idle());
    }
    db->Exec(QStringLiteral("RENAME TABLE VORGABEN_ABTEILUNG_WEG TO VORGABEN_ABTEILUNG"));
    EXPECT_EQ(Boxes().boxes.size(), 2u) << Boxes().Texts().join(QLatin1Char('|')).toStdString();  // the bar's and the grid's
    EXPECT_FALSE(loader->Outage().IsDown());
    EXPECT_FALSE(loader->DepartmentsLoaded());
}

// A server that is away: scheduled reloads wait for the next try, a press tries at once,
// and a badge is answered from the last lists without asking the server.
TEST_F(GridLoaderTest, WhileTheServerIsAwayOnlyAPressTriesAndBadgesUseTheLastLists)
{
    start(true);
    loader->LoadGrid(kSmd, false);
    ASSERT_TRUE(idle());
    proxy->RefuseNew(true);
    proxy->Cut(proxy->FreezeOpen());

    QSignalSpy grid(loader.get(), &TGridLoader::gridLoaded);
    loader->LoadGrid(kSmd, false);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(loader->Outage().IsDown());
    EXPECT_FALSE(loader->Outage().StatusText(Clock::MonotonicMs()).isEmpty());
    loader->LoadGrid(kSmd, false);  // before the next try: not even posted
    EXPECT_EQ(worker->Pending(), 0);
    EXPECT_FALSE(loader->GridLoading());

    QSignalSpy badge(loader.get(), &TGridLoader::badgeAnswered);
    loader->FindBadge(3, QStringLiteral("4711"));
    ASSERT_EQ(badge.size(), 1);  // at once
    EXPECT_EQ(badge.at(0).at(1).value<QList<int>>(), QList<int>{mueller});
    EXPECT_FALSE(badge.at(0).at(2).toBool());

    proxy->RefuseNew(false);
    loader->LoadGrid(kSmd, true);
    ASSERT_TRUE(idle());
    EXPECT_EQ(grid.size(), 1);
    EXPECT_FALSE(loader->Outage().IsDown());
}

// The wall clock jumps while the server is away (a time server answers again, somebody sets
// the clock): the next try and the countdown keep to the monotonic clock. Set back 2 h, the
// grid must not wait 2 h once the server is back; set forward, it must not try at once.
TEST_F(GridLoaderTest, TheRetryAndItsCountdownFollowTheMonotonicClockWhateverTheWallClockDoes)
{
    struct Case {
        const char *what;
        qint64 wallJumpSeconds;
    };
    for (const Case &c : {Case{"wall clock set back 2 h", -7200}, Case{"wall clock set forward 2 h", 7200}, Case{"no jump", 0}}) {
        SCOPED_TRACE(c.what);
        loader.reset();
        worker.reset();
        start(true);
        loader->LoadGrid(kSmd, false);
        ASSERT_TRUE(idle());
        proxy->RefuseNew(true);
        proxy->Cut(proxy->FreezeOpen());
        loader->LoadGrid(kSmd, false);
        ASSERT_TRUE(idle());
        ASSERT_TRUE(loader->Outage().IsDown());

        Clock::SetFixedForTesting(QDateTime::currentDateTime().addSecs(c.wallJumpSeconds));
        const QString status = MainStatusText(MainStatus{false, &loader->Outage(), {}, {}, {}, {}}, Clock::MonotonicMs());
        const QRegularExpressionMatch countdown =
            QRegularExpression(QStringLiteral("^Keine Verbindung zur Datenbank – neuer Versuch in (\\d+) s\\.")).match(status);
        ASSERT_TRUE(countdown.hasMatch()) << status.toStdString();
        EXPECT_LE(countdown.captured(1).toInt(), 5);
        EXPECT_GE(countdown.captured(1).toInt(), 1);
        loader->LoadGrid(kSmd, false);  // the five-second reload, before the try is due
        EXPECT_EQ(worker->Pending(), 0) << "tried before its time";

        proxy->RefuseNew(false);
        Clock::AdvanceForTesting(5000);  // the monotonic clock has run on past the try
        QSignalSpy grid(loader.get(), &TGridLoader::gridLoaded);
        loader->LoadGrid(kSmd, false);  // no button pressed: the reload alone
        ASSERT_TRUE(idle());
        EXPECT_EQ(grid.size(), 1);
        EXPECT_FALSE(loader->Outage().IsDown());
        EXPECT_TRUE(MainStatusText(MainStatus{false, &loader->Outage(), {}, {}, {}, {}}, Clock::MonotonicMs()).isEmpty());
        Clock::ResetForTesting();
    }
}

// A job the worker gave up (its server hung) changes nothing when its answer comes late:
// the roster keeps what the successor loaded, and no signal of the old job arrives.
TEST_F(GridLoaderTest, AGivenUpLoadChangesNothingWhenItAnswersLate)
{
    start(true);
    loader->LoadGrid(kSmd, false);
    ASSERT_TRUE(idle());
    QSignalSpy grid(loader.get(), &TGridLoader::gridLoaded);
    QSignalSpy status(loader.get(), &TGridLoader::statusChanged);

    const QList<int> frozen = proxy->FreezeOpen();
    loader->LoadGrid(kSmd, true);
    ASSERT_TRUE(WaitFor([&] { return loader->Stalled(); }, 10000));
    EXPECT_FALSE(loader->GridLoading());
    EXPECT_TRUE(loader->Outage().IsDown());
    EXPECT_GE(status.size(), 1);

    // Meanwhile somebody joins; the successor's load on a fresh connection lists them.
    SeedEmployee(*db, person(QStringLiteral("Adler"), QStringLiteral("Tom"), kSmd));
    loader->LoadGrid(kSmd, true);
    ASSERT_TRUE(idle());
    ASSERT_EQ(grid.size(), 1);
    const QStringList fresh = names(roster.Department(kSmd));
    EXPECT_EQ(fresh.size(), 3);

    // The hung job's answer arrives now, with the list from before: it is dropped.
    db->Exec(QStringLiteral("DELETE FROM MITARBEITER WHERE LOGINNAME = 'login' AND MITARBEITER_ID <> %1").arg(mueller));
    proxy->Release(frozen);
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(grid.size(), 1);
    EXPECT_EQ(names(roster.Department(kSmd)), fresh);
    EXPECT_FALSE(loader->Stalled());
}

// The loader's owner calls its jobs off: nothing of them arrives, and a loader that goes
// away with jobs on the worker leaves the worker going.
TEST_F(GridLoaderTest, CancelledJobsDeliverNothing)
{
    start();
    QSignalSpy grid(loader.get(), &TGridLoader::gridLoaded);
    QSignalSpy departments(loader.get(), &TGridLoader::departmentsLoaded);
    loader->LoadDepartments();
    loader->LoadGrid(kSmd, true);
    loader->CancelAll();
    ASSERT_TRUE(idle());
    EXPECT_EQ(grid.size(), 0);
    EXPECT_EQ(departments.size(), 0);
    EXPECT_FALSE(roster.HasDepartment(kSmd));

    loader->LoadGrid(kSmd, true);
    loader.reset();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(roster.HasDepartment(kSmd));

    // Photos called off: on the worker or already being decoded, none reaches the cache.
    loader = std::make_unique<TGridLoader>();
    loader->UseServices(worker.get(), &roster, &photos);
    loader->LoadGrid(kSmd, true);
    ASSERT_TRUE(idle());
    QSignalSpy fetched(loader.get(), &TGridLoader::photosFetched);
    loader->FetchPhotos(roster.Department(kSmd), kSlot);
    ASSERT_TRUE(loader->PhotosInFlight());
    loader->CancelAll();
    EXPECT_FALSE(loader->PhotosInFlight());
    ASSERT_TRUE(idle());
    WaitFor([] { return false; }, 300);  // a decoding that was running has ended meanwhile
    EXPECT_EQ(fetched.size(), 0);
    EXPECT_EQ(photos.Find(mueller), nullptr);
    // ... and a loader that goes away while its photos are decoded leaves nothing behind.
    // A slot larger than the small picture: the photo is fetched in one job, which the
    // worker has answered when it is idle (by way of the small picture a second job would
    // follow, and the photo could be in before the loader goes).
    loader->FetchPhotos(roster.Department(kSmd), QSize(240, 300));
    ASSERT_TRUE(worker->WaitForIdle(20000));
    loader.reset();
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(photos.Find(mueller), nullptr);

    // The worker takes the next owner's jobs as before.
    loader = std::make_unique<TGridLoader>();
    loader->UseServices(worker.get(), &roster, &photos);
    loader->LoadGrid(kSmd, true);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(roster.HasDepartment(kSmd));
}

// A job called off while it still waits in the worker's queue never reaches the server.
TEST_F(GridLoaderTest, AJobCalledOffWhileQueuedNeverRuns)
{
    start();
    QObject context;
    bool ran = false, delivered = false, abandoned = false;
    worker->Post(&context, [](TMyConnection &) -> std::function<void()> { return {}; });  // keeps the queue busy
    TCancellation job = worker->Post(
        &context,
        [&ran, &delivered](TMyConnection &) -> std::function<void()> {
            ran = true;
            return [&delivered] { delivered = true; };
        },
        [&abandoned] { abandoned = true; });
    job.Cancel();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(abandoned);
}

}  // namespace
