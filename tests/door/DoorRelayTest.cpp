// The door relay against a real Modbus TCP module on the loopback interface.

#include "door/DoorRelay.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/RelayModule.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

DoorSettings door(int port, int coil = 3, int impulsMs = 300)
{
    DoorSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.Spule = coil;
    s.ImpulsMs = impulsMs;
    return s;
}

constexpr int kWaitMs = 8000;

}  // namespace

TEST(DoorRelay, APassSwitchesTheCoilOnAndOffAgainAfterThePulse)
{
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    ASSERT_TRUE(module.listening);
    TDoorRelay relay;
    relay.Configure(door(port));
    QSignalSpy opened(&relay, &TDoorRelay::opened);
    QSignalSpy closed(&relay, &TDoorRelay::closed);

    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, kWaitMs));
    EXPECT_TRUE(module.CoilOn(3));
    EXPECT_EQ(relay.CoilState(), TDoorRelay::Coil::On);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, kWaitMs));
    EXPECT_FALSE(module.CoilOn(3));
    EXPECT_EQ(module.writes, (QStringList{QStringLiteral("3=1"), QStringLiteral("3=0")}));
    EXPECT_EQ(relay.Problem(), QString());

    // The next pass does the same again.
    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 2; }, kWaitMs));
    EXPECT_EQ(module.writes.size(), 4);
}

TEST(DoorRelay, APassDuringThePulseKeepsTheDoorOpenLonger)
{
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    TDoorRelay relay;
    relay.Configure(door(port, 0, 600));
    QSignalSpy opened(&relay, &TDoorRelay::opened);
    QSignalSpy closed(&relay, &TDoorRelay::closed);
    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, kWaitMs));
    QTest::qWait(300);
    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, kWaitMs));
    // One opening, one closing: the second pass only lengthened the pulse.
    EXPECT_EQ(module.writes, (QStringList{QStringLiteral("0=1"), QStringLiteral("0=0")}));
}

TEST(DoorRelay, AnUnreachableModuleIsReportedAndTheNextPassTriesAgain)
{
    const int port = FreeLoopbackPort();
    TDoorRelay relay;
    relay.Configure(door(port));
    QSignalSpy problems(&relay, &TDoorRelay::problemChanged);
    relay.Open();  // returns at once; the answer comes from the event loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relay.Problem().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(relay.Problem().startsWith(QStringLiteral("Die Tür konnte nicht geöffnet werden: Das Relaismodul 127.0.0.1:%1 "
                                                          "ist nicht erreichbar.")
                                               .arg(port)))
        << relay.Problem().toStdString();
    EXPECT_EQ(relay.CoilState(), TDoorRelay::Coil::Off);  // nothing was sent

    TestRelayModule module(port);
    ASSERT_TRUE(module.listening);
    QSignalSpy closed(&relay, &TDoorRelay::closed);
    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, kWaitMs));
    EXPECT_EQ(module.writes, (QStringList{QStringLiteral("3=1"), QStringLiteral("3=0")}));
    EXPECT_EQ(relay.Problem(), QString());
    EXPECT_EQ(problems.size(), 2);  // reported once, cleared once
}

TEST(DoorRelay, ASwitchOffTheModuleRefusesIsRepeatedUntilItHolds)
{
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    module.refuseSwitchOff = 1;
    TDoorRelay relay;
    relay.Configure(door(port));
    QSignalSpy closed(&relay, &TDoorRelay::closed);
    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.refused == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relay.Problem().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(relay.Problem().contains(QStringLiteral("nicht wieder ausgeschaltet"))) << relay.Problem().toStdString();
    EXPECT_TRUE(module.CoilOn(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, TDoorRelay::RetryOffMs + kWaitMs));
    EXPECT_FALSE(module.CoilOn(3));
    EXPECT_EQ(relay.Problem(), QString());
}

TEST(DoorRelay, AModuleThatNeverAnswersLeavesTheCoilToBeSwitchedOff)
{
    const int port = FreeLoopbackPort();
    SilentModule silent(port);
    ASSERT_TRUE(silent.listening);
    TDoorRelay relay;
    relay.Configure(door(port));
    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relay.Problem().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(relay.Problem().startsWith(QStringLiteral("Die Tür konnte nicht geöffnet werden"))) << relay.Problem().toStdString();
    // The switch-on may have arrived without its answer: the station switches off to be sure.
    EXPECT_EQ(relay.CoilState(), TDoorRelay::Coil::Unknown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Connections() >= 2; }, TDoorRelay::RetryOffMs + kWaitMs));
}

TEST(DoorRelay, WithoutAHostNothingHappens)
{
    TDoorRelay relay;
    QSignalSpy problems(&relay, &TDoorRelay::problemChanged);
    QSignalSpy opened(&relay, &TDoorRelay::opened);
    relay.Configure(DoorSettings());
    relay.Open();
    QTest::qWait(50);
    EXPECT_EQ(problems.size(), 0);
    EXPECT_EQ(opened.size(), 0);
}
