/*
 * Tests the tester simulator at three levels: its command interpreter against an output that
 * records writes, the interpreter writing through a pseudo-terminal into the station's port and
 * TTesterProtocol, and the simulator program run as a child process. TesterOutput is the seam
 * between them: RecordingOutput keeps every write and pause for byte-exact checks, while
 * PseudoTerminalOutput forwards writes to the terminal and spends each pause in the event loop.
 * The program tests read the device path the program prints as the first line of standard output
 * before opening it. The root-only tests check the device's group and mode by opening it from a
 * forked child under the nobody account.
 */
#include "tests/serial/SerialWatch.h"

#include "measurement/logic/TesterProtocol.h"
#include "platform/ComPort.h"
#include "tools/testgeraet/LineEncoding.h"
#include "tools/testgeraet/PseudoTerminal.h"
#include "tools/testgeraet/TesterSimulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace {

struct RecordingOutput : TesterOutput {
    // Each write is kept separately, so tests can count the pieces a line was split into.
    QByteArrayList writes;
    QVector<int> pauses;
    void Write(const QByteArray &bytes) override { writes.append(bytes); }
    void Pause(int milliseconds) override { pauses.append(milliseconds); }
    // Joined without a separator, this gives the bytes exactly as they would reach the line.
    QByteArray All() const { return writes.join(); }
};

// Writes into a pseudo-terminal and keeps the event loop running while it pauses,
// so the station's port sees the pieces as they come.
struct PseudoTerminalOutput : TesterOutput {
    PseudoTerminal &terminal;
    explicit PseudoTerminalOutput(PseudoTerminal &t) : terminal(t) {}
    void Write(const QByteArray &bytes) override { terminal.Write(bytes); }
    void Pause(int milliseconds) override { Settle(milliseconds); }
};

}  // namespace

TEST(TesterSimulator, CommandsSendWhatTheTesterSends)
{
    // Each case runs its commands in order on a fresh simulator; format commands such as "rahmen
    // an" and "ende crlf" stay in effect for the line after them, "roh" sends hex bytes as given,
    // "zeile" sends its text unchanged including a trailing space, the two UTF-8 bytes of Ä go out
    // as the single Latin-1 byte \xC4, and a comment line or an empty line sends nothing.
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"links 1.2E6"}, "RSL 1.2E6\r"},
        {{"rechts OVR"}, "RSR OVR\r"},
        {{"armband 8.0E5"}, "RHG 8.0E5\r"},
        {{"links"}, "RSL\r"},
        {{"ok"}, "ERG OK\r"},
        {{"OK"}, "ERG OK\r"},
        {{"fehler 5"}, "ERG 5\r"},
        {{"zufrueh"}, "ERG -10\r"},
        {{"zeile ERG OK "}, "ERG OK \r"},
        {{"zeile rsl 1"}, "rsl 1\r"},
        {{"zeile RSL \xc3\x84"}, "RSL \xC4\r"},
        {{"roh 02 52 0d"}, QByteArray("\x02R\r")},
        {{"rahmen an", "ende crlf", "ok"},
         "\x02"
         "ERG OK\x03\r\n"},
        {{"# Kommentar", "", "ok"}, "ERG OK\r"},
    };
    for (const auto &[commands, bytes] : cases) {
        RecordingOutput output;
        TesterSimulator simulator(output);
        for (const QString &command : commands)
            EXPECT_EQ(simulator.Execute(command), QString()) << command.toStdString();
        EXPECT_EQ(output.All(), bytes) << commands.join(" / ").toStdString();
    }
}

TEST(TesterSimulator, UnusableCommandsSendNothingAndSayWhy)
{
    // Each command is either missing or malformed in its argument, unknown, or given an argument
    // it does not take.
    for (const char *command : {"fehler", "fehler x", "bogus", "roh 4", "roh zz", "stuecke 0", "warte -1", "rahmen ja", "ok 1"}) {
        RecordingOutput output;
        TesterSimulator simulator(output);
        const QString problem = simulator.Execute(QString::fromUtf8(command));
        EXPECT_FALSE(problem.isEmpty()) << command;
        // The static Check gives the same reason as Execute without needing a simulator or an
        // output.
        EXPECT_EQ(TesterSimulator::Check(QString::fromUtf8(command)), problem) << command;
        EXPECT_TRUE(output.writes.isEmpty()) << command;
    }
}

TEST(TesterSimulator, LinesGoOutInPiecesWithPausesBetween)
{
    RecordingOutput output;
    TesterSimulator simulator(output);
    simulator.Execute(QStringLiteral("stueckpause 20"));
    simulator.Execute(QStringLiteral("stuecke 3"));
    simulator.Execute(QStringLiteral("rahmen an"));
    simulator.Execute(QStringLiteral("links 1.2E6"));
    // With "stuecke 3" the framed line goes out as three writes, with the 20 ms piece pause
    // between them, so there are two pauses and none after the last piece.
    ASSERT_EQ(output.writes.size(), 3);
    for (const QByteArray &piece : output.writes)
        EXPECT_FALSE(piece.isEmpty());
    EXPECT_EQ(output.All(), QByteArray("\x02RSL 1.2E6\x03\r"));
    EXPECT_EQ(output.pauses, (QVector<int>{20, 20}));
    // Asking for 5 pieces of a 2-byte line gives 2 pieces of one byte each.
    EXPECT_EQ(SplitIntoPieces("ab", 5).size(), 2) << "never an empty piece";
}

TEST(TesterSimulator, FailingMeasurementReportsOverloadForTooHighChannels)
{
    RecordingOutput output;
    TesterSimulator simulator(output);
    // 26 = 16 + 8 + 2; according to the captions in the panel test, 8 and 2 are "too high" on the
    // left shoe and the wrist strap, which gives OVR, and 16 is "too low" on the right shoe, which
    // gives 4.0E4.
    simulator.SendFailingMeasurement(8 | 2 | 16);
    // Splitting on CR leaves an empty last element after the final CR, which mid(0, 4) leaves out.
    const QByteArrayList lines = output.All().split('\r');
    EXPECT_EQ(lines.mid(0, 4), (QByteArrayList{"RSL OVR", "RSR 4.0E4", "RHG OVR", "ERG 26"}));
}

TEST(TesterSimulator, WholeMeasurementsThroughAPseudoTerminalIntoTheProtocol)
{
    PseudoTerminal terminal;
    TApdComPort port;
    port.SetDevicePath(terminal.SlavePath());
    port.Open();
    SerialWatch watch(port);
    watch.current = port.AddDataTrigger("\r", false);
    TTesterProtocol protocol;
    QVector<TesterMeasurement> stored;
    // The protocol sees each line as the trigger ends it, and a measurement is kept only when
    // HandleLine asks for it to be stored.
    watch.onLine = [&](const QString &line) {
        if (protocol.HandleLine(line).Store)
            stored.append(protocol.Measurement());
    };

    PseudoTerminalOutput output(terminal);
    TesterSimulator simulator(output);
    simulator.LinePauseMs = 20;
    // The lines are framed and end in CR LF; the trigger is still on CR, and the line strips the
    // frame and the LF, as ComPortTest shows.
    simulator.Format() = LineFormat{true, LineEnd::CRLF, 3, 10};
    simulator.SendPassingMeasurement();
    ASSERT_TRUE(WaitUntil([&] { return stored.size() == 1; }));
    EXPECT_TRUE(stored[0].bMesswert_OK);
    // The leading space is kept: the stored value is the text after the three-letter tag.
    EXPECT_EQ(stored[0].sWert_Schuh_L, QStringLiteral(" 1.2E6"));
    EXPECT_EQ(stored[0].sWert_Schuh_R, QStringLiteral(" 2.5E6"));
    EXPECT_EQ(stored[0].sWert_Armband, QStringLiteral(" 1.1E6"));

    // The protocol is reset so the second measurement does not build on the first.
    protocol.Reset();
    // 10 = 8 + 2, the "too high" bits of the left shoe and the wrist strap, so both read OVR.
    simulator.SendFailingMeasurement(10);
    ASSERT_TRUE(WaitUntil([&] { return stored.size() == 2; }));
    EXPECT_FALSE(stored[1].bMesswert_OK);
    EXPECT_EQ(stored[1].sMessung_Fehlercode, QStringLiteral(" 10"));
    EXPECT_EQ(stored[1].sWert_Schuh_L, QStringLiteral(" OVR"));
    EXPECT_EQ(stored[1].sWert_Armband, QStringLiteral(" OVR"));
}

TEST(TesterSimulatorProgram, DrivesTheStationPortFromArgumentsAndStandardInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("testgeraet"));
    QProcess simulator;
    // The argument commands are sent before the station opens the port: they wait in
    // the line and arrive on open.
    simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/schwellwacht-testgeraet"),
                    {QStringLiteral("--link"), link, QStringLiteral("rahmen an"), QStringLiteral("links 1.2E6")});
    ASSERT_TRUE(simulator.waitForStarted(10000)) << simulator.errorString().toStdString();
    // Waits for the first output line, or stops early if the program has already exited, so the
    // assertion below can report what it wrote to standard error.
    ASSERT_TRUE(WaitUntil([&] { return simulator.canReadLine() || simulator.state() == QProcess::NotRunning; }));
    // The program's first line on standard output is the slave device path.
    const QString slave = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(slave.startsWith(QStringLiteral("/dev/"))) << slave.toStdString() << simulator.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), slave);

    TApdComPort port;
    port.SetDevicePath(link);
    port.Open();
    SerialWatch watch(port);
    watch.current = port.AddDataTrigger("\r", false);
    // Commands on standard input are run in order: "unsinn" is unknown, reported on standard error
    // and skipped, and the commands after it still go out.
    simulator.write("ende crlf\nstuecke 3\nstueckpause 30\nrechts OVR\nzeile ERG OK \nunsinn\nzufrueh\n");
    ASSERT_TRUE(WaitUntil([&] { return watch.lines.size() == 4; }));
    // The first line comes from the argument commands and was already waiting when the port
    // opened; "ERG OK " keeps its trailing space.
    EXPECT_EQ(watch.lines, (QStringList{"RSL 1.2E6", "RSR OVR", "ERG OK ", "ERG -10"}));

    // Closing standard input lets the program finish with exit code 0.
    simulator.closeWriteChannel();
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(simulator.exitCode(), 0);
    EXPECT_TRUE(simulator.readAllStandardError().contains("Unbekannter Befehl"));
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the simulator removes its link";
    // The program's exit hangs up the line, which closes the station's port without any call.
    EXPECT_TRUE(WaitUntil([&] { return !port.IsOpen(); })) << "the vanished tester closes the port";
}

TEST(TesterSimulatorProgram, RefusesUnknownCommandsBeforeOpeningALine)
{
    QProcess simulator;
    // An unusable argument command makes the program exit with code 2 before it prints a device
    // path.
    simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/schwellwacht-testgeraet"), {QStringLiteral("fehler x")});
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(simulator.exitCode(), 2);
    EXPECT_TRUE(simulator.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(simulator.readAllStandardError().isEmpty());
}

namespace {

// Opens the device as the station does (read and write, no controlling terminal) in a
// child under another account: uid and gid of nobody, with the supplementary groups given.
// 0 when it opened, else the system's error number.
int OpenAsAnotherAccount(const QString &device, const std::vector<gid_t> &groups)
{
    const passwd *nobody = ::getpwnam("nobody");
    // No nobody account: -1, which is neither 0 nor an errno value.
    if (!nobody)
        return -1;
    const QByteArray path = QFile::encodeName(device);
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: setgroups and setgid need the root privilege that setuid gives up, so
        // setuid comes last.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(250);
        // The station's flags: O_NOCTTY so the device does not become the child's controlling
        // terminal, O_NONBLOCK so the open does not wait on the line.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(TesterSimulatorProgram, StartedByRootItsDeviceOpensForTheStationsAccountAsARealPortDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (the CI machine)";
    const group *serial = ::getgrnam(PseudoTerminal::SerialGroup);
    ASSERT_NE(serial, nullptr) << "the group dialout is missing";

    QProcess simulator;
    simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/schwellwacht-testgeraet"), {QStringLiteral("--bleiben")});
    ASSERT_TRUE(simulator.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return simulator.canReadLine() || simulator.state() == QProcess::NotRunning; }));
    // The first output line names the device the program created.
    const QString device = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &info), 0);
    EXPECT_EQ(info.st_gid, serial->gr_gid);
    // Mode 0660 lets only the owner and the group read and write the device.
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    // The station's account is in the group of the serial lines (the package puts it
    // there): it opens the device. An account outside that group may not.
    EXPECT_EQ(OpenAsAnotherAccount(device, {serial->gr_gid}), 0);
    // With only nobody's own group, the open is refused with EACCES.
    EXPECT_EQ(OpenAsAnotherAccount(device, {}), EACCES);

    simulator.closeWriteChannel();
    // Standard input is closed and the program terminated, since it was started to stay running.
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(10000));
}

TEST(TesterSimulatorProgram, StartedByTheStationsOwnAccountItsDeviceOpensForThatAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start the simulator under another account";
    QProcess simulator;
    // runuser starts the program as nobody, so the device belongs to that account and opens for it
    // without any supplementary group.
    simulator.start(QStringLiteral("runuser"),
                    {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                     QCoreApplication::applicationDirPath() + QStringLiteral("/schwellwacht-testgeraet"), QStringLiteral("--bleiben")});
    ASSERT_TRUE(simulator.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return simulator.canReadLine() || simulator.state() == QProcess::NotRunning; }))
        << simulator.readAllStandardError().toStdString();
    const QString device = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString() << simulator.readAllStandardError().toStdString();
    EXPECT_EQ(OpenAsAnotherAccount(device, {}), 0) << "nobody's own device";
    simulator.closeWriteChannel();
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(10000));
}
