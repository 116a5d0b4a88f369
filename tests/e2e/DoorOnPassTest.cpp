// The door on a valid pass, with the real station, the real server and a relay module on
// loopback: a badge of a person whose pass still counts opens the door at once (the pulse of
// a passed verdict), records one row in the door log and writes no verdict; an expired pass,
// a failure since, a guest or the setting off lead to the measurement as always. An opening
// the database cannot take yet waits on the station's disk, and a relay module that fails
// never leaves the door open.

#include "tests/e2e/StationFixture.h"

#include "app/StationServices.h"
#include "config/EntranceSettings.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/Clock.h"
#include "platform/widgets/ControlLookup.h"
#include "tests/support/RelayModule.h"
#include "tests/support/TimedKeys.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <memory>

namespace {

constexpr int kCoil = 2;
constexpr int kPulseMs = 300;

class DoorOnPass : public StationTest {
protected:
    void SetUp() override
    {
        StationTest::SetUp();
        Services().DoorLog.SetOutboxFolderForTesting(QDir(folder.path()).filePath(QStringLiteral("Tuer-Protokoll")));
    }
    void useEntrance(const EntranceSettings &entrance)
    {
        UseSettingsFor(FDM, *db, folder.path(), pty->SlavePath(), entrance);
        ASSERT_TRUE(FDM->PrepareConnection());
        Services().Worker.SetSettings(WorkerSettingsOf(*FDM->MyCon));
        FMain->ShowMainWindow();
        FMain->FormShow();
        Settle();
    }
    // Badge reader, door, twelve hours of validity, and the door on a valid pass unless off.
    static EntranceSettings entrance(int port, bool doorOnPass = true)
    {
        EntranceSettings s;
        s.Ausweisleser = true;
        s.Gueltigkeit.Stunden = 12;
        s.Tuer.Host = QStringLiteral("127.0.0.1");
        s.Tuer.Port = port;
        s.Tuer.Spule = kCoil;
        s.Tuer.ImpulsMs = kPulseMs;
        s.TuerBeiGueltigkeit = doorOnPass;
        return s;
    }
    // A person with a badge who passed hoursAgo (never, when negative).
    int seed(const QString &login, const QString &nummer, double hoursAgo, const QString &abteilung = QStringLiteral("SMD / AOI"))
    {
        EmployeeSeed e;
        e.nachname = QStringLiteral("Adler");
        e.vorname = QStringLiteral("Vera");
        e.abteilung = abteilung;
        e.loginname = login;
        e.personalnummer = nummer;
        if (hoursAgo >= 0)
            e.lastMeasured = passedAt(hoursAgo);
        const int id = SeedEmployee(*db, e);
        if (hoursAgo >= 0)
            verdict(id, hoursAgo, true);
        return id;
    }
    static QDateTime passedAt(double hoursAgo)
    {
        const QDateTime at = QDateTime::currentDateTime().addSecs(qint64(-hoursAgo * 3600));
        return at.addMSecs(-at.time().msec());
    }
    void verdict(int id, double hoursAgo, bool passed)
    {
        db->Exec(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERTE_OK) VALUES (?, ?, '', ?)"),
                 {passedAt(hoursAgo), id, passed ? QStringLiteral("J") : QStringLiteral("N")});
    }
    int verdicts() const { return db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")); }
    int doorLogRows() const { return db->Count(QStringLiteral("ESD_TUER_PROTOKOLL")); }
    static QString notice()
    {
        auto *label = FindControl<QLabel>(FMain, QStringLiteral("lblBadge"));
        return label && label->isVisible() ? label->text() : QString();
    }
};

struct RefusedCase {
    const char *what;
    const char *login;
    double passedHoursAgo;  // negative: never passed
    double failedHoursAgo;  // negative: no failure
    bool doorOnPass;
};
class RefusedPass : public DoorOnPass, public ::testing::WithParamInterface<RefusedCase> {};

// How the relay module fails while the door opens on a valid pass.
struct FaultCase {
    const char *what;
    int refusedSwitchOffs;  // the module refuses this many "off" before one holds
    bool silentFirst;       // the module takes the connection and never answers, then comes back
};
class FaultyRelay : public DoorOnPass, public ::testing::WithParamInterface<FaultCase> {};

// A pass valid for the shift in which it was made, on the station's clock: the site's shifts
// 06:00, 14:00 and 22:00, the department "Lager" its own at 07:00 and 19:00.
struct ShiftCase {
    const char *what;
    const char *department;
    int passDay, passHour, passMinute;  // the day of March 2027
    int nowDay, nowHour, nowMinute;
    const char *opensUntil;  // the notice's end of the pass; nullptr: the measurement opens
};
class ShiftPass : public DoorOnPass, public ::testing::WithParamInterface<ShiftCase> {};

}  // namespace

TEST_F(DoorOnPass, AValidPassOpensTheDoorWithOneDoorLogRowAndNoVerdict)
{
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    ASSERT_TRUE(module.listening);
    const int id = seed(QStringLiteral("adler"), QStringLiteral("3003"), 1.0);
    useEntrance(entrance(port));
    const int verdictsBefore = verdicts();

    TypeBadge(QStringLiteral("3003"));
    ASSERT_TRUE(WaitFor([&] { return module.writes.size() == 2; }));
    // The same pulse as for a passed verdict: on, and off after at least the pulse.
    EXPECT_EQ(module.writes, (QStringList{QStringLiteral("2=1"), QStringLiteral("2=0")}));
    EXPECT_GE(module.writtenAtMs.at(1) - module.writtenAtMs.at(0), kPulseMs);
    EXPECT_FALSE(module.CoilOn(kCoil));
    EXPECT_FALSE(FMessung->isVisible());
    const QString until = passedAt(1.0).addSecs(12 * 3600).toString(QStringLiteral("hh:mm"));
    EXPECT_TRUE(notice().contains(QStringLiteral("Gültig bis %1 – Tür offen").arg(until))) << notice().toStdString();

    ASSERT_TRUE(WaitFor([&] { return doorLogRows() == 1; }));
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT MITARBEITER_ID FROM ESD_TUER_PROTOKOLL")).toInt(), id);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT GRUND FROM ESD_TUER_PROTOKOLL")).toString(), QStringLiteral("gueltig"));
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT STATION FROM ESD_TUER_PROTOKOLL")).toString(),
              TStationHeartbeat::StationName(FDM->Station_Name));
    EXPECT_EQ(verdicts(), verdictsBefore);
    EXPECT_EQ(Services().DoorLog.PendingCount(), 0);

    // The main screen goes on: the next badge is taken again.
    TypeBadge(QStringLiteral("3003"));
    ASSERT_TRUE(WaitFor([&] { return doorLogRows() == 2 && module.writes.size() == 4; }));
    EXPECT_EQ(verdicts(), verdictsBefore);
}

TEST_P(RefusedPass, LeadsToTheMeasurementAndNeverToTheDoor)
{
    const RefusedCase &c = GetParam();
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    ASSERT_TRUE(module.listening);
    const int id = seed(QString::fromUtf8(c.login), QStringLiteral("4004"), c.passedHoursAgo);
    if (c.failedHoursAgo >= 0)
        verdict(id, c.failedHoursAgo, false);
    useEntrance(entrance(port, c.doorOnPass));

    TypeBadge(QStringLiteral("4004"));
    ASSERT_TRUE(WaitFor([] { return FMessung->isVisible() && FMessung->Person().has_value(); }));
    EXPECT_EQ(FMessung->Person()->Id, id);
    Settle();
    EXPECT_TRUE(module.writes.isEmpty()) << module.writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(doorLogRows(), 0);
    EXPECT_EQ(Services().DoorLog.PendingCount(), 0);
    EXPECT_FALSE(notice().contains(QStringLiteral("Tür offen")));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPass,
                         ::testing::Values(RefusedCase{"Expired", "adler", 13.0, -1, true},
                                           RefusedCase{"FailedSince", "adler", 2.0, 1.0, true},
                                           RefusedCase{"Guest", "Gast1", 1.0, -1, true}, RefusedCase{"NeverPassed", "adler", -1, -1, true},
                                           // Test-each-time stays the rule unless the site asks otherwise.
                                           RefusedCase{"SettingOff", "adler", 1.0, -1, false}),
                         [](const ::testing::TestParamInfo<RefusedCase> &param) { return std::string(param.param.what); });

TEST_F(DoorOnPass, AnOpeningTheDatabaseCannotTakeWaitsOnTheStationAndIsWrittenOnce)
{
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    const int id = seed(QStringLiteral("adler"), QStringLiteral("5005"), 1.0);
    useEntrance(entrance(port));
    // The door log is out of reach (as if its step or right were missing), the people are not.
    db->Exec(QStringLiteral("RENAME TABLE ESD_TUER_PROTOKOLL TO ESD_TUER_PROTOKOLL_WEG"));

    TypeBadge(QStringLiteral("5005"));
    ASSERT_TRUE(WaitFor([&] { return module.writes.size() == 2; }));
    Settle();
    EXPECT_EQ(Services().DoorLog.PendingCount(), 1);
    EXPECT_EQ(QDir(Services().DoorLog.OutboxFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).size(), 1);

    db->Exec(QStringLiteral("RENAME TABLE ESD_TUER_PROTOKOLL_WEG TO ESD_TUER_PROTOKOLL"));
    Services().DoorLog.WriteNow();
    ASSERT_TRUE(WaitFor([&] { return Services().DoorLog.PendingCount() == 0; }));
    Services().DoorLog.WriteNow();
    Settle();
    EXPECT_EQ(doorLogRows(), 1);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT MITARBEITER_ID FROM ESD_TUER_PROTOKOLL")).toInt(), id);
}

// An opening kept by an earlier run of the station (switched off before the server took it)
// is written by the next run without anybody doing anything, once.
TEST_F(DoorOnPass, OpeningsKeptByAnEarlierRunAreWrittenAtTheNextStart)
{
    const int id = seed(QStringLiteral("adler"), QStringLiteral("7007"), 1.0);
    useEntrance(entrance(FreeLoopbackPort()));
    const QString kept = QDir(folder.path()).filePath(QStringLiteral("frueher"));
    const DoorOpening earlier = DoorOpening::Now(QStringLiteral("Tor 2"), id, QStringLiteral("gueltig"));
    TDoorLogOutbox(kept).Put(earlier);

    TDoorLogWriter nextRun(&Services().Worker, kept);
    ASSERT_TRUE(WaitFor([&] { return nextRun.PendingCount() == 0; }, 10000));
    nextRun.WriteNow();
    Settle();
    EXPECT_EQ(doorLogRows(), 1);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT STATION FROM ESD_TUER_PROTOKOLL WHERE KENNUNG = ?"), {earlier.Kennung}).toString(),
              QStringLiteral("Tor 2"));
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT ZEITPUNKT FROM ESD_TUER_PROTOKOLL")).toDateTime(), earlier.Zeitpunkt);
}

// Whatever the module does, the coil ends off, and the status line says so while it may be on.
TEST_P(FaultyRelay, NeverLeavesTheDoorOpen)
{
    const FaultCase &c = GetParam();
    const int port = FreeLoopbackPort();
    std::unique_ptr<SilentModule> silent;
    std::unique_ptr<TestRelayModule> module;
    if (c.silentFirst) {
        silent = std::make_unique<SilentModule>(port);
        ASSERT_TRUE(silent->listening);
    } else {
        module = std::make_unique<TestRelayModule>(port);
        ASSERT_TRUE(module->listening);
        module->refuseSwitchOff = c.refusedSwitchOffs;
    }
    seed(QStringLiteral("adler"), QStringLiteral("6006"), 1.0);
    useEntrance(entrance(port));

    TypeBadge(QStringLiteral("6006"));
    // The opening is recorded whatever the module does: the person was let through.
    ASSERT_TRUE(WaitFor([&] { return doorLogRows() == 1; }));
    EXPECT_FALSE(FMessung->isVisible());
    if (c.silentFirst) {
        ASSERT_TRUE(WaitFor([] { return FMain->StatusText().contains(QStringLiteral("Die Tür ist möglicherweise noch offen")); }, 10000))
            << FMain->StatusText().toStdString();
        silent.reset();
        // Back, with its relay still on (the switch-on went through, its answer did not).
        module = std::make_unique<TestRelayModule>(port);
        ASSERT_TRUE(module->listening);
        module->setData(QModbusDataUnit::Coils, kCoil, 1);
    }
    ASSERT_TRUE(WaitFor([&] { return !module->writes.isEmpty() && module->writes.last() == QStringLiteral("2=0"); }, 15000))
        << module->writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(module->CoilOn(kCoil));
    EXPECT_EQ(module->refused, c.refusedSwitchOffs);
    EXPECT_EQ(Services().Door.CoilState(), TDoorRelay::Coil::Off);
    ASSERT_TRUE(WaitFor([] { return !FMain->StatusText().contains(QStringLiteral("Tür")); }, 5000)) << FMain->StatusText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultyRelay,
                         ::testing::Values(FaultCase{"RefusesSwitchOffTwice", 2, false}, FaultCase{"NeverAnswersThenBack", 0, true}),
                         [](const ::testing::TestParamInfo<FaultCase> &param) { return std::string(param.param.what); });

TEST_P(ShiftPass, TheDoorFollowsTheShiftOfThePass)
{
    const ShiftCase &c = GetParam();
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    ASSERT_TRUE(module.listening);
    const QString department = QString::fromUtf8(c.department);
    const QDateTime passed(QDate(2027, 3, c.passDay), QTime(c.passHour, c.passMinute));
    const int id = seed(QStringLiteral("adler"), QStringLiteral("5005"), -1, department);
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = ? WHERE MITARBEITER_ID = ?"), {passed, id});
    db->Exec(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERTE_OK) VALUES (?, ?, '', 'J')"),
             {passed, id});
    Clock::SetFixedForTesting(QDateTime(QDate(2027, 3, c.nowDay), QTime(c.nowHour, c.nowMinute)));
    EntranceSettings shifts = entrance(port);
    shifts.Gueltigkeit.Stunden = 0;
    shifts.Gueltigkeit.Schichtbeginn = {QTime(6, 0), QTime(14, 0), QTime(22, 0)};
    shifts.Gueltigkeit.Abteilungen = {DepartmentShifts{QStringLiteral("Lager"), {QTime(7, 0), QTime(19, 0)}}};
    useEntrance(shifts);
    const int verdictsBefore = verdicts();

    TypeBadge(QStringLiteral("5005"));
    if (c.opensUntil) {
        ASSERT_TRUE(WaitFor([&] { return module.writes.size() == 2 && doorLogRows() == 1; }));
        EXPECT_TRUE(notice().contains(QStringLiteral("Gültig bis %1 – Tür offen").arg(QString::fromUtf8(c.opensUntil))))
            << notice().toStdString();
        EXPECT_FALSE(FMessung->isVisible());
    } else {
        ASSERT_TRUE(WaitFor([] { return FMessung->isVisible() && FMessung->Person().has_value(); }));
        EXPECT_EQ(FMessung->Person()->Id, id);
        Settle();
        EXPECT_TRUE(module.writes.isEmpty()) << module.writes.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(doorLogRows(), 0);
    }
    EXPECT_EQ(verdicts(), verdictsBefore);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ShiftPass,
                         ::testing::Values(ShiftCase{"NightShiftUntilSix", "SMD / AOI", 10, 5, 50, 10, 5, 59, "06:00"},
                                           ShiftCase{"SixBeginsTheEarlyShift", "SMD / AOI", 10, 5, 50, 10, 6, 0, nullptr},
                                           ShiftCase{"EarlyShiftUntilTwo", "SMD / AOI", 10, 6, 10, 10, 13, 59, "14:00"},
                                           ShiftCase{"TwoBeginsTheLateShift", "SMD / AOI", 10, 6, 10, 10, 14, 0, nullptr},
                                           ShiftCase{"NightShiftOverMidnight", "SMD / AOI", 10, 22, 5, 11, 5, 59, "06:00"},
                                           ShiftCase{"LagerUntilSeven", "Lager", 10, 7, 0, 10, 18, 59, "19:00"},
                                           ShiftCase{"LagerSevenBeginsItsShift", "Lager", 10, 6, 30, 10, 7, 0, nullptr}),
                         [](const ::testing::TestParamInfo<ShiftCase> &param) { return std::string(param.param.what); });
