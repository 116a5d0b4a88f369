// The tester's port through a measurement, without a window: a real pseudo-terminal stands
// in for the tester, and the clock seam for the pause between tries.

#include "tester/TesterPort.h"

#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/StationLog.h"
#include "tests/support/EventWait.h"
#include "tests/support/RecordingPresenter.h"
#include "tools/testgeraet/PseudoTerminal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh pseudo-terminal linked at a path inside its own temporary folder, a
// TApdComPort pointed at that same path, and a TTesterPort on top of it. Removing the
// pseudo-terminal empties the path, which is how a test unplugs the tester.
class TesterPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the link and the device path live in the folder, so nothing below can work without
        // it.
        ASSERT_TRUE(folder.isValid());
        // The recorded boxes are cleared in both SetUp and TearDown, so the box count checked in
        // the COM-zero test never includes boxes raised by another test.
        Boxes().Clear();
        tester = std::make_unique<PseudoTerminal>();
        tester->MakeLink(link());
        comPort.SetDevicePath(link());
        connect();
    }
    void TearDown() override { Boxes().Clear(); }

    // The handlers are attached once for the whole fixture. So lines collects every delivered line
    // across all measurements of a test, and a duplicate delivery would show up as a repeated
    // entry.
    void connect()
    {
        QObject::connect(&port, &TTesterPort::lineReceived, [this](const QString &line) { lines << line; });
        QObject::connect(&port, &TTesterPort::openFailed, [this] { ++failuresReported; });
    }
    // A measurement that may use the port, as the screen begins it.
    void begin()
    {
        // This mirrors the screen's order: BeginMeasurement first, then SetReady. The not-wanted
        // cases further down show that without SetReady(true) the port is neither opened nor
        // missed.
        port.BeginMeasurement();
        port.SetReady(true);
    }
    QString link() const { return folder.filePath(QStringLiteral("testgeraet")); }
    void send(const QByteArray &bytes)
    {
        // The wait measures growth from this starting count rather than an absolute total, because
        // earlier sends already moved the counter. For example, sending "ERG OK\r" waits for at
        // least 7 more dispatched bytes, after which every line in it has reached lines.
        const qint64 before = comPort.BytesDispatched();
        tester->Write(bytes);
        ASSERT_TRUE(WaitFor([&] { return comPort.BytesDispatched() - before >= bytes.size(); }));
    }

    QTemporaryDir folder;
    std::unique_ptr<PseudoTerminal> tester;
    TApdComPort comPort;
    // It must be declared after comPort, since members are built in declaration order and the port
    // is constructed from comPort.
    TTesterPort port{comPort};
    QStringList lines;
    int failuresReported = 0;
};

}  // namespace

TEST_F(TesterPortTest, OpensAndDeliversEachLineWithoutItsFramingAndNothingFromBeforeTheOpen)
{
    tester->Write(QByteArray("ERG OK\r"));  // waits in the line while the port is closed
    begin();
    ASSERT_TRUE(port.OpenReportingFirstFailure());
    EXPECT_NE(port.CRTrig, 0);
    EXPECT_FALSE(port.TesterMissing());
    // The \x02 and \x03 framing bytes are dropped. "\r\n" ends one line without producing an empty
    // second line. The trailing "RSR" has no line end yet and stays in Zeile.
    send(QByteArray("\x02RSL 1.2E6\x03\r\nRSR"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("RSL 1.2E6")});
    EXPECT_EQ(port.Zeile.Text(), QStringLiteral("RSR")) << "the rest waits for its line end";
    send(QByteArray(" OVR\r"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("RSL 1.2E6"), QStringLiteral("RSR OVR")}));
    EXPECT_EQ(port.Zeile.Text(), QString());
    EXPECT_EQ(failuresReported, 0);
}

TEST_F(TesterPortTest, TheLineEndTriggerIsRegisteredOnceAndKeptForTheNextMeasurement)
{
    begin();
    ASSERT_TRUE(port.OpenReportingFirstFailure());
    // The trigger value is remembered so the second open can be checked to reuse it rather than
    // register a new one.
    const quint16 trigger = port.CRTrig;
    port.EndMeasurement();
    EXPECT_FALSE(port.IsOpen());
    begin();
    ASSERT_TRUE(port.OpenReportingFirstFailure());
    EXPECT_EQ(port.CRTrig, trigger);
    send(QByteArray("ERG OK\r"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERG OK")}) << "one line, not one per measurement";
}

TEST_F(TesterPortTest, AFailureToOpenIsReportedOnlyWhenThePortWasNeverOpenInThisMeasurement)
{
    tester.reset();  // nothing at the path
    begin();
    EXPECT_FALSE(port.OpenReportingFirstFailure());
    EXPECT_EQ(failuresReported, 1);
    EXPECT_TRUE(port.TesterMissing());

    // The station's own tries are quiet; one is due only a second after the last failure.
    EXPECT_FALSE(port.RetryDue());
    Clock::AdvanceForTesting(TTesterPort::RetryPauseMs - 1);
    EXPECT_FALSE(port.RetryDue());
    Clock::AdvanceForTesting(1);
    EXPECT_TRUE(port.RetryDue());
    // Open(false) is the quiet station retry: it fails but adds no second report.
    EXPECT_FALSE(port.Open(false));
    EXPECT_EQ(failuresReported, 1);
    // Closing the overlay tries again and says so again: the port was never open.
    port.Retry();
    EXPECT_EQ(failuresReported, 2);

    // Open once, then lost: a failure after that is told by the line on the screen alone.
    tester = std::make_unique<PseudoTerminal>();
    tester->MakeLink(link());
    // Once the port has opened in this measurement, a later loss is reported neither by
    // OpenReportingFirstFailure nor by Retry. failuresReported stays at 2.
    ASSERT_TRUE(port.OpenReportingFirstFailure());
    tester.reset();
    ASSERT_TRUE(WaitFor([&] { return !port.IsOpen(); }));
    EXPECT_FALSE(port.OpenReportingFirstFailure());
    port.Retry();
    EXPECT_EQ(failuresReported, 2);
    EXPECT_TRUE(port.TesterMissing());
}

TEST_F(TesterPortTest, AFailureToOpenNamesTheSystemsReasonInTheLogOnceForEachReason)
{
    // The log goes into the test folder. The path is cleared again at the end so later tests do
    // not write there.
    StationLog::SetPath(folder.filePath(QStringLiteral("Schwellwacht.log")));
    const auto log = [this] {
        QFile file(folder.filePath(QStringLiteral("Schwellwacht.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    tester.reset();  // nothing at the path
    begin();
    EXPECT_FALSE(port.OpenReportingFirstFailure());
    // Three more quiet tries, each after a full pause, fail for the same system reason and must
    // not add lines to the log.
    for (int i = 0; i < 3; ++i) {
        Clock::AdvanceForTesting(TTesterPort::RetryPauseMs);
        port.Open(false);
    }
    EXPECT_EQ(log().count(QStringLiteral("Testgerät: EComPortError: Der Port ")), 1) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("(Betriebssystem: No such file or directory)"))) << log().toStdString();

    // Back: the log says so once.
    tester = std::make_unique<PseudoTerminal>();
    tester->MakeLink(link());
    ASSERT_TRUE(port.OpenReportingFirstFailure());
    EXPECT_EQ(log().count(QStringLiteral("ist offen.")), 1) << log().toStdString();
    StationLog::SetPath(QString());
}

TEST_F(TesterPortTest, UnpluggedAndPluggedInAgainItOpensByItselfAndDropsTheHalfLineOfBefore)
{
    int changes = 0;
    QObject::connect(&port, &TTesterPort::stateChanged, [&] { ++changes; });
    begin();
    ASSERT_TRUE(port.OpenReportingFirstFailure());
    send(QByteArray("RSL 1.2"));
    // The counter is zeroed after the open, so only state changes caused by the unplug are
    // counted.
    changes = 0;

    tester.reset();  // unplugged
    ASSERT_TRUE(WaitFor([&] { return !port.IsOpen(); }));
    EXPECT_GE(changes, 1) << "the screen learns that the tester is gone";
    EXPECT_TRUE(port.TesterMissing());
    // The half line "RSL 1.2" sent before the loss is dropped when the port closes.
    EXPECT_EQ(port.Zeile.Text(), QString());

    tester = std::make_unique<PseudoTerminal>();  // plugged in again at the same path
    tester->MakeLink(link());
    ASSERT_TRUE(WaitFor([&] { return port.IsOpen(); }, 5000)) << "the retry of about once a second opens it";
    EXPECT_FALSE(port.TesterMissing());
    // "E6" arrives as a line of its own, which proves the dropped "RSL 1.2" was not kept and
    // prefixed to it.
    send(QByteArray("E6\rERG OK\r"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("E6"), QStringLiteral("ERG OK")}));
    EXPECT_EQ(failuresReported, 0);
}

TEST_F(TesterPortTest, APortTheMeasurementMayNotUseIsNeitherOpenedNorMissed)
{
    // A port that is not ready is neither wanted nor missed. An unusable one is not wanted and no
    // retry is due, yet it still counts as missing.
    struct Case {
        const char *what;
        bool ready;
        bool unusable;
        bool wanted;
        bool missing;
    };
    const Case cases[] = {
        {"ready", true, false, true, true},
        {"a guest without a name, or a problem with the person", false, false, false, false},
        {"a setting no retry can mend", true, true, false, true},
    };
    tester.reset();
    // The same port runs all cases without EndMeasurement between them. BeginMeasurement clears
    // the unusable state, as the COM-zero test shows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        port.BeginMeasurement();
        port.SetReady(c.ready);
        if (c.unusable)
            port.SetUnusable();
        EXPECT_EQ(port.Wanted(), c.wanted);
        EXPECT_EQ(port.RetryDue(), c.wanted);
        EXPECT_EQ(port.TesterMissing(), c.missing);
    }
    // Not wanted: the overlay's retry leaves the port alone.
    tester = std::make_unique<PseudoTerminal>();
    tester->MakeLink(link());
    // At this point the port is still unusable from the last case, so Retry leaves it closed even
    // with a tester present. It also stays closed once it is merely not ready.
    port.Retry();
    EXPECT_FALSE(port.IsOpen());
    port.SetReady(false);
    port.Retry();
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(TesterPortTest, ComZeroAsksOnceAndCancellingIsAFailureNoRetryCanMend)
{
    // An empty device path together with COM number 0 leaves no port configured, so opening asks
    // with a box.
    comPort.SetDevicePath(QString());
    comPort.SetComNumber(0);
    begin();
    // The recorded box answers with -1, which this test treats as cancelling.
    Boxes().choice = -1;
    EXPECT_FALSE(port.OpenReportingFirstFailure());
    ASSERT_EQ(Boxes().boxes.size(), 1u);
    EXPECT_TRUE(Boxes().boxes.front().text.startsWith(QStringLiteral("Es ist kein COM-Port eingestellt")));
    EXPECT_EQ(failuresReported, 1);
    EXPECT_TRUE(port.Unusable());
    EXPECT_FALSE(port.RetryDue());
    EXPECT_TRUE(port.TesterMissing());
    // The next measurement asks again.
    begin();
    EXPECT_FALSE(port.Unusable());
    EXPECT_FALSE(port.OpenReportingFirstFailure());
    EXPECT_EQ(Boxes().boxes.size(), 2u);
}
