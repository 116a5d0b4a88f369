/*
 * Checks the serial port wrapper against a pseudo-terminal: the tester side writes bytes, the port
 * reports them through its TriggerAvail and TriggerData signals, and SerialWatch turns those
 * reports into whole lines. OpenLine builds the usual fixture in a fixed order: set the path,
 * open, attach the watch, then add the CR trigger. Each test writes, runs the event loop with
 * WaitUntil until the expected byte or line count arrives, and only then asserts. Later cases
 * cover reopening, closing from inside a line handler, a tester that hangs up, German open-failure
 * messages and the device names derived from COM numbers.
 */
#include "tests/serial/SerialWatch.h"

#include "platform/ComPort.h"
#include "platform/Exceptions.h"
#include "tools/testgeraet/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The line-end pattern for the fixture's trigger, and the trigger the failure cases try to add to
// ports that never opened.
const QByteArray CR("\r");

// A pseudo-terminal with the station's port open on it and the line-end trigger registered.
struct OpenLine {
    PseudoTerminal tester;
    TApdComPort port;
    std::unique_ptr<SerialWatch> watch;

    OpenLine()
    {
        port.SetComNumber(6);  // the path wins over the number
        port.SetDevicePath(tester.SlavePath());
        // Open must come before AddDataTrigger, because adding a trigger to a port that is not
        // open throws EComPortError (checked in the failure cases).
        port.Open();
        watch = std::make_unique<SerialWatch>(port);
        // The handle is stored as current, so only this trigger's TriggerData events end a line in
        // the watch.
        watch->current = port.AddDataTrigger(CR, false);
    }
};

}  // namespace

TEST(ComPort, FramedLineWithCrLfBecomesThePlainLine)
{
    OpenLine l;
    l.tester.Write(QByteArray("\x02RSL 1.2E6\x03\r\n"));
    // 13 bytes are one frame byte, the nine text bytes, one frame byte, CR and LF, so waiting for
    // all 13 also lets the LF after the trigger reach the line.
    ASSERT_TRUE(WaitUntil([&] { return l.watch->bytesRead == 13; }));
    EXPECT_EQ(l.watch->lines, QStringList{QStringLiteral("RSL 1.2E6")});
    EXPECT_EQ(l.watch->line.Text(), QString()) << "the LF after the CR adds nothing to the next line";
}

TEST(ComPort, LineInThreePiecesIsJoinedAndReportedOnceAtItsEnd)
{
    OpenLine l;
    // The piece sizes 3, 4 and 5 make the running total 3, 7 and 12, and only the last piece holds
    // the CR.
    const QByteArray pieces[] = {"\x02RS", "L 1.", "2E6\x03\r"};
    qsizetype sent = 0;
    for (const QByteArray &piece : pieces) {
        EXPECT_TRUE(l.watch->dataHandles.isEmpty()) << "no line end before the last piece";
        l.tester.Write(piece);
        sent += piece.size();
        // Each write is awaited before the next one, so each piece reaches the port in a read of
        // its own.
        ASSERT_TRUE(WaitUntil([&] { return l.watch->bytesRead == sent; }));
    }
    EXPECT_EQ(l.watch->lines, QStringList{QStringLiteral("RSL 1.2E6")});
    // At least one TriggerAvail event per write, so three writes give three or more.
    EXPECT_GE(l.watch->availEvents, 3);
}

TEST(ComPort, TwoLinesInOneWriteAreHandledOneAfterTheOther)
{
    OpenLine l;
    // Each line must hold only its own bytes when its line end is reported.
    l.tester.Write(QByteArray("RSL 1.2E6\rRSR OVR\r\nRHG"));
    // 22 = 10 for "RSL 1.2E6\r" + 9 for "RSR OVR\r\n" + 3 for the unfinished "RHG".
    ASSERT_TRUE(WaitUntil([&] { return l.watch->bytesRead == 22; }));
    EXPECT_EQ(l.watch->lines, (QStringList{QStringLiteral("RSL 1.2E6"), QStringLiteral("RSR OVR")}));
    EXPECT_EQ(l.watch->line.Text(), QStringLiteral("RHG")) << "bytes after the last CR wait for their line end";
    l.tester.Write(QByteArray(" 1.1E6\r"));
    ASSERT_TRUE(WaitUntil([&] { return l.watch->lines.size() == 3; }));
    EXPECT_EQ(l.watch->lines.last(), QStringLiteral("RHG 1.1E6"));
}

TEST(ComPort, EveryTriggerReportsItsOwnMatchAndOnlyTheCurrentOneIsHandled)
{
    OpenLine l;
    const quint16 stale = l.watch->current;
    // A second trigger on the same CR pattern, so one CR byte matches both.
    const quint16 current = l.port.AddDataTrigger(CR, false);
    ASSERT_NE(stale, current);
    l.watch->current = current;
    l.tester.Write(QByteArray("RSL 1.2E6\r"));
    ASSERT_TRUE(WaitUntil([&] { return l.watch->dataHandles.size() == 2; }));
    // The wait stops as soon as two events have arrived; Settle lets any further event come in
    // before the exact list is compared.
    Settle();
    EXPECT_EQ(l.watch->dataHandles, (QVector<quint16>{stale, current}));
    EXPECT_EQ(l.watch->lines, QStringList{QStringLiteral("RSL 1.2E6")}) << "the stale trigger's event changed nothing";
}

TEST(ComPort, TriggerSurvivesClosingAndReopeningWithItsHandle)
{
    OpenLine l;
    const quint16 handle = l.watch->current;
    // The port is closed and opened twice to show that the handle added before the close still
    // fires after the reopen.
    l.port.Close();
    EXPECT_FALSE(l.port.IsOpen());
    l.port.Close();  // closing a closed port changes nothing
    l.port.Open();
    l.port.Open();  // nor does opening an open one
    l.tester.Write(QByteArray("ERG OK\r"));
    ASSERT_TRUE(WaitUntil([&] { return !l.watch->lines.isEmpty(); }));
    EXPECT_EQ(l.watch->dataHandles, QVector<quint16>{handle});
    EXPECT_EQ(l.watch->lines, QStringList{QStringLiteral("ERG OK")});
}

TEST(ComPort, TriggerOfSeveralBytesMatchesAcrossReadsIgnoringCase)
{
    OpenLine l;
    // A case-insensitive two-byte trigger; the test splits its "O" and "K" over two writes, each
    // awaited separately.
    const quint16 ok = l.port.AddDataTrigger(QByteArray("ok"), true);
    l.tester.Write(QByteArray("ERG O"));
    ASSERT_TRUE(WaitUntil([&] { return l.watch->bytesRead == 5; }));
    l.tester.Write(QByteArray("K\r"));
    ASSERT_TRUE(WaitUntil([&] { return l.watch->dataHandles.size() == 2; }));
    // "ok" completes on the K, which arrives before the CR, so its handle comes first.
    EXPECT_EQ(l.watch->dataHandles, (QVector<quint16>{ok, l.watch->current}));
}

TEST(ComPort, ClosingInsideALineHandlerDropsTheRest)
{
    OpenLine l;
    // The handler closes the port when the first line ends, and the two lines that follow in the
    // same write are expected never to reach the watch.
    l.watch->onLine = [&](const QString &) { l.port.Close(); };
    l.tester.Write(QByteArray("RSL 1\rRSR 2\rRHG 3\r"));
    ASSERT_TRUE(WaitUntil([&] { return !l.watch->lines.isEmpty(); }));
    Settle();
    EXPECT_EQ(l.watch->lines, QStringList{QStringLiteral("RSL 1")});
    EXPECT_FALSE(l.port.IsOpen());
    // GetChar on a closed port throws instead of returning a byte.
    EXPECT_THROW(l.port.GetChar(), EComPortError);

    l.watch->onLine = nullptr;
    // Partial text left from the dropped bytes is cleared, so the line after the reopen starts
    // empty.
    l.watch->line.Clear();
    l.port.Open();
    l.tester.Write(QByteArray("ERG OK\r"));
    ASSERT_TRUE(WaitUntil([&] { return l.watch->lines.size() == 2; }));
    EXPECT_EQ(l.watch->lines.last(), QStringLiteral("ERG OK"));
}

TEST(ComPort, TesterThatVanishesClosesThePortSoALaterOpenCanRetry)
{
    auto tester = std::make_unique<PseudoTerminal>();
    TApdComPort port;
    port.SetDevicePath(tester->SlavePath());
    port.Open();
    // No Close call follows: the hang-up alone is expected to leave the port closed.
    tester->Hangup();
    ASSERT_TRUE(WaitUntil([&] { return !port.IsOpen(); }));

    PseudoTerminal replacement;
    // The same port object takes a new path and opens again after the automatic close.
    port.SetDevicePath(replacement.SlavePath());
    port.Open();
    EXPECT_TRUE(port.IsOpen());
}

TEST(ComPort, FailuresToOpenAreEComPortErrorsWithAGermanReason)
{
    PseudoTerminal tester;
    TApdComPort holder;
    holder.SetDevicePath(tester.SlavePath());
    // The holder keeps the tester's slave open, so the last case finds the device already in use.
    holder.Open();

    const struct {
        int com;
        QString path;
        QString inMessage;
    } cases[] = {
        {0, QString(), QStringLiteral("kein COM-Port eingestellt")},
        {-1, QString(), QStringLiteral("kein COM-Port eingestellt")},
        {6, QStringLiteral("/dev/schwellwacht-gibt-es-nicht"), QStringLiteral("nicht gefunden")},
        {6, tester.SlavePath(), QStringLiteral("bereits von einem anderen Programm benutzt")},
    };
    // Each case uses a fresh port; an empty path with COM number 0 or -1 counts as no port
    // configured.
    for (const auto &c : cases) {
        TApdComPort port;
        port.SetComNumber(c.com);
        port.SetDevicePath(c.path);
        try {
            port.Open();
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const EComPortError &e) {
            EXPECT_TRUE(e.Message().contains(c.inMessage)) << e.Message().toStdString();
        }
        EXPECT_FALSE(port.IsOpen());
        EXPECT_THROW(port.AddDataTrigger(CR, false), EComPortError) << "no trigger on a port that is not open";
    }
    EXPECT_TRUE(holder.IsOpen()) << "the holder keeps its port";
}

TEST(ComPort, ComNumberNamesTheSerialDevice)
{
    TApdComPort port;
    const std::pair<int, QString> cases[] = {
#ifdef Q_OS_WIN
        {1, "COM1"},
        {12, "COM12"},
#else
        {1, "/dev/ttyS0"},
        {12, "/dev/ttyS11"},
#endif
        {0, ""},
        {-3, ""},
    };
    // Off Windows, COM n names /dev/ttyS(n-1), so 12 gives /dev/ttyS11; zero and negative numbers
    // give an empty name.
    for (const auto &[com, name] : cases) {
        port.SetComNumber(com);
        EXPECT_EQ(port.PortName(), name) << com;
    }
    port.SetComNumber(3);
    port.SetDevicePath(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(port.PortName(), QStringLiteral("/dev/ttyUSB0"));
    // Once the path is cleared, PortName falls back to the name derived from the COM number.
    port.SetDevicePath(QString());
    EXPECT_EQ(port.PortName(), TApdComPort::PortNameOfComNumber(3));
}
