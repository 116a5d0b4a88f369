// The door relay against a real Modbus TCP module on the loopback interface.

#include "door/DoorRelay.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/RelayModule.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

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
    // The door was released for the whole pulse, as the module saw it.
    EXPECT_GE(module.writtenAtMs.at(1) - module.writtenAtMs.at(0), 300);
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
    const qint64 secondPassAt = module.clock.elapsed();
    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, kWaitMs));
    // One opening, one closing: the second pass only lengthened the pulse, to a whole
    // pulse from the second pass.
    EXPECT_EQ(module.writes, (QStringList{QStringLiteral("0=1"), QStringLiteral("0=0")}));
    EXPECT_GE(module.writtenAtMs.at(1) - secondPassAt, 600);
}

// A module that switches at once but confirms "on" 400 ms late: the door is released for a
// whole pulse from the confirmation, never a pulse counted from the command (which would
// leave it released for 400 ms less than the setting, as far as the station can know).
TEST(DoorRelay, AModuleThatConfirmsLateStillGetsTheWholePulseFromItsConfirmation)
{
    const int modulePort = FreeLoopbackPort();
    TestRelayModule module(modulePort);
    ASSERT_TRUE(module.listening);
    const int port = FreeLoopbackPort();
    LateAnswers late(port, modulePort, 400, module.clock);
    ASSERT_TRUE(late.listening);
    TDoorRelay relay;
    relay.Configure(door(port, 2, 600));
    QSignalSpy opened(&relay, &TDoorRelay::opened);
    QSignalSpy closed(&relay, &TDoorRelay::closed);

    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, kWaitMs));
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(module.writes, (QStringList{QStringLiteral("2=1"), QStringLiteral("2=0")}));
    ASSERT_GE(late.answeredAtMs.size(), 1);
    EXPECT_GE(late.answeredAtMs.at(0) - module.writtenAtMs.at(0), 400) << "the answer was not late";
    EXPECT_GE(module.writtenAtMs.at(1) - late.answeredAtMs.at(0), 600) << "the pulse was counted from the command";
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
    EXPECT_TRUE(relay.Problem().startsWith(QStringLiteral("Die Tür ist möglicherweise noch offen"))) << relay.Problem().toStdString();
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
    // The switch-on may have arrived without its answer: the station says so and switches
    // off to be sure.
    EXPECT_TRUE(relay.Problem().startsWith(QStringLiteral("Die Tür ist möglicherweise noch offen"))) << relay.Problem().toStdString();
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

// The module goes away while the door is released, a pass comes while it is away, and it
// comes back: the station keeps switching off until the module confirms it, and says
// meanwhile that the door may still be open.
TEST(DoorRelay, AModuleThatGoesAwayAndReturnsIsSwitchedOffWithinSeconds)
{
    const int port = FreeLoopbackPort();
    auto module = std::make_unique<TestRelayModule>(port);
    TDoorRelay relay;
    relay.Configure(door(port, 3, 600));
    QSignalSpy opened(&relay, &TDoorRelay::opened);
    QSignalSpy closed(&relay, &TDoorRelay::closed);
    relay.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, kWaitMs));
    module.reset();  // away with the coil on

    ASSERT_TRUE(QTest::qWaitFor([&] { return !relay.Problem().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(relay.Problem().startsWith(QStringLiteral("Die Tür ist möglicherweise noch offen"))) << relay.Problem().toStdString();
    relay.Open();  // a pass while the module is away
    QTest::qWait(TDoorRelay::ConnectTimeoutMs + 200);
    EXPECT_TRUE(relay.Problem().startsWith(QStringLiteral("Die Tür ist möglicherweise noch offen"))) << relay.Problem().toStdString();
    EXPECT_NE(relay.CoilState(), TDoorRelay::Coil::Off);

    // Back, with its relay still on.
    module = std::make_unique<TestRelayModule>(port);
    ASSERT_TRUE(module->listening);
    module->setData(QModbusDataUnit::Coils, 3, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, TDoorRelay::RetryOffMs + kWaitMs));
    EXPECT_FALSE(module->CoilOn(3));
    ASSERT_FALSE(module->writes.isEmpty());
    EXPECT_EQ(module->writes.last(), QStringLiteral("3=0"));
    EXPECT_EQ(relay.CoilState(), TDoorRelay::Coil::Off);
    EXPECT_EQ(relay.Problem(), QString());
}
