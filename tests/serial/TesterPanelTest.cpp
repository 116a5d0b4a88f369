/*
 * Tests the tester panel window, the failure-code arithmetic behind its check boxes, and the
 * simulator program in panel mode. The panel is driven as a user would drive it: controls are
 * looked up by object name, and their caption and enabled state are checked before each click.
 * SlaveReader reads what the panel writes to the pseudo-terminal from the slave side, as the
 * station would, and the panel's log view is parsed to compare what it reports with the bytes
 * actually sent. The panel sends from the event loop, so each check first waits with WaitFor or
 * WaitUntil; other tests cover queued clicks, a hung-up line, refused commands, the door lamp
 * driven through a relay module and the badge field.
 */
#include "tests/serial/SerialWatch.h"

#include "door/DoorRelay.h"
#include "tests/support/RelayModule.h"
#include "tools/testgeraet/DoorModule.h"
#include "tools/testgeraet/FailureCode.h"
#include "tools/testgeraet/PseudoTerminal.h"
#include "tools/testgeraet/TesterPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <stdexcept>

namespace {

// Reads what the station would read: the slave side of the pseudo-terminal, raw.
class SlaveReader {
public:
    // Read-only and non-blocking, with O_NOCTTY so the test process does not take the slave as its
    // controlling terminal and O_CLOEXEC so started programs do not inherit it; on failure m_fd
    // stays negative and IsOpen reports it.
    explicit SlaveReader(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~SlaveReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted because two copies would close the same descriptor.
    SlaveReader(const SlaveReader &) = delete;
    SlaveReader &operator=(const SlaveReader &) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // Runs the event loop (the panel sends from there) until count bytes have come.
    bool WaitFor(qsizetype count)
    {
        // Collects on every poll and succeeds once at least count bytes have come, so extra bytes
        // can be present and only All shows them.
        return WaitUntil([&] {
            Collect();
            return received.size() >= count;
        });
    }
    // Everything that came, after letting stragglers arrive.
    QByteArray All()
    {
        // The 150 ms settle lets bytes sent after the awaited count arrive, so comparing for
        // equality also catches extra output.
        Settle(150);
        Collect();
        return received;
    }

    QByteArray received;

private:
    void Collect()
    {
        char buffer[256];
        ssize_t n = 0;
        // The descriptor is non-blocking, so read returns -1 once nothing is waiting, and the loop
        // stops on any result that is not positive.
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
    }

    int m_fd = -1;
};

template <class T>
T *Child(const QWidget &window, const QString &name)
{
    // Throws instead of returning null, so a renamed control fails the test with its name rather
    // than with a null dereference.
    T *child = window.findChild<T *>(name);
    if (child == nullptr)
        throw std::runtime_error("no control " + name.toStdString());
    return child;
}

void Click(const QWidget &window, const QString &name, const QString &caption)
{
    auto *button = Child<QAbstractButton>(window, name);
    // The caption and the enabled state are checked before the click, so a relabelled or disabled
    // button is reported rather than silently clicked.
    EXPECT_EQ(button->text(), caption) << name.toStdString();
    EXPECT_TRUE(button->isEnabled()) << name.toStdString();
    button->click();
}

QStringList LogLines(const QWidget &window)
{
    // Each log entry is one text line; empty lines are skipped.
    return Child<QPlainTextEdit>(window, QStringLiteral("memProtokoll"))->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The lines on the wire, each with its frame and line end (CR, or CR LF).
QByteArrayList WireLines(const QByteArray &bytes)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r')
            continue;
        // A LF right after the CR belongs to the same line, so "A\rB\r\nC" gives "A\r" and
        // "B\r\n", and the trailing "C" without a CR is left out.
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        lines.append(bytes.mid(start, i + 1 - start));
        start = i + 1;
    }
    return lines;
}

// Short pauses keep the tests quick; set through the panel's own fields.
void ShortPauses(const QWidget &window)
{
    // 20 ms between lines and 5 ms between pieces, set through the panel's own spin boxes.
    Child<QSpinBox>(window, QStringLiteral("edZeilenpause"))->setValue(20);
    Child<QSpinBox>(window, QStringLiteral("edStueckpause"))->setValue(5);
}

}  // namespace

TEST(FailureCode, TicksAddUpToTheTestersCode)
{
    QStringList captions;
    // Bits() lists the eight weights from 128 down to 1, and Caption adds each weight in brackets.
    for (const FailureBit &bit : FailureCode::Bits())
        captions.append(FailureCode::Caption(bit));
    EXPECT_EQ(captions, (QStringList{
                            "TBD (?\?) (128)",
                            "Messspannung fehlerhaft (64)",
                            "Schuh Rechts: Widerstand zu hoch (32)",
                            "Schuh Rechts: Widerstand zu tief (16)",
                            "Schuh Links: Widerstand zu hoch (8)",
                            "Schuh Links: Widerstand zu tief (4)",
                            "Handgelenkband: Widerstand zu hoch (2)",
                            "Handgelenkband: Widerstand zu tief (1)",
                        }));

    // Setting a weight twice counts it once (4), unsetting removes it again (32 on then off leaves
    // 2), and 3, 256, 0 and -1 are not single bits from 1 to 128, so they are ignored and the code
    // stays 0.
    const std::pair<QVector<std::pair<int, bool>>, int> cases[] = {
        {{}, 0},
        {{{4, true}, {1, true}}, 5},
        {{{4, true}, {4, true}}, 4},
        {{{128, true}, {64, true}, {32, true}, {16, true}, {8, true}, {4, true}, {2, true}, {1, true}}, 255},
        {{{32, true}, {2, true}, {32, false}}, 2},
        {{{3, true}, {256, true}, {0, true}, {-1, true}}, 0},
    };
    for (const auto &[ticks, code] : cases) {
        FailureCode failure;
        for (const auto &[weight, on] : ticks)
            failure.Set(weight, on);
        EXPECT_EQ(failure.Code(), code);
    }
}

TEST(TesterPanel, ButtonsWriteTheTestersLinesIntoThePseudoTerminal)
{
    struct Case {
        const char *what;
        std::function<void(const QWidget &)> setup;
        const char *button;
        QString caption;
        QByteArray bytes;
    };
    // Builds a setup that ticks the check box named chkFehlerbit<weight> for each weight given.
    const auto tick = [](QVector<int> weights) {
        return [weights](const QWidget &window) {
            for (int weight : weights)
                Child<QCheckBox>(window, QStringLiteral("chkFehlerbit%1").arg(weight))->setChecked(true);
        };
    };
    const auto nothing = [](const QWidget &) {};
    // Code 5 = 4 + 1 makes the left shoe and wrist strap "too low", which reads 4.0E4; with
    // nothing ticked the code is 0 and the readings are the passing ones; an edited value is
    // trimmed; an empty one sends the tag alone; 40 = 32 + 8; choosing CR after CR LF undoes the
    // LF; a typed "fehler 256" is sent even though no check box has that weight.
    const Case cases[] = {
        {"failing measurement, code 5", tick({4, 1}), "btnMessungNichtBestanden", "Messung nicht bestanden",
         "RSL 4.0E4\rRSR 2.5E6\rRHG 4.0E4\rERG 5\r"},
        {"failing measurement, nothing ticked", nothing, "btnMessungNichtBestanden", "Messung nicht bestanden",
         "RSL 1.2E6\rRSR 2.5E6\rRHG 1.1E6\rERG 0\r"},
        {"passing measurement", nothing, "btnMessungBestanden", "Messung bestanden", "RSL 1.2E6\rRSR 2.5E6\rRHG 1.1E6\rERG OK\r"},
        {"early release", nothing, "btnZuFrueh", "Zu früh losgelassen", "ERG -10\r"},
        {"left shoe overload", nothing, "btnOVRSchuhLinks", "Schuh links OVR", "RSL OVR\r"},
        {"right shoe overload", nothing, "btnOVRSchuhRechts", "Schuh rechts OVR", "RSR OVR\r"},
        {"wrist strap overload", nothing, "btnOVRArmband", "Armband OVR", "RHG OVR\r"},
        {"left shoe reading", nothing, "btnWertSchuhLinks", "RSL senden", "RSL 1.2E6\r"},
        {"right shoe reading, edited",
         [](const QWidget &window) { Child<QLineEdit>(window, QStringLiteral("edWertSchuhRechts"))->setText(QStringLiteral(" 7.5E5 ")); },
         "btnWertSchuhRechts", "RSR senden", "RSR 7.5E5\r"},
        {"wrist strap, empty value", [](const QWidget &window) { Child<QLineEdit>(window, QStringLiteral("edWertArmband"))->clear(); },
         "btnWertArmband", "RHG senden", "RHG\r"},
        {"verdict alone, code 40", tick({32, 8}), "btnUrteilCode", "ERG 40 senden", "ERG 40\r"},
        {"verdict alone, pass", nothing, "btnUrteilOK", "ERG OK senden", "ERG OK\r"},
        {"framed, CR LF, in pieces",
         [](const QWidget &window) {
             Child<QCheckBox>(window, QStringLiteral("chkRahmen"))->setChecked(true);
             Child<QRadioButton>(window, QStringLiteral("rbCRLF"))->setChecked(true);
             Child<QSpinBox>(window, QStringLiteral("edStuecke"))->setValue(4);
         },
         "btnZuFrueh", "Zu früh losgelassen",
         "\x02"
         "ERG -10\x03\r\n"},
        {"framed, back to CR",
         [](const QWidget &window) {
             Child<QCheckBox>(window, QStringLiteral("chkRahmen"))->setChecked(true);
             Child<QRadioButton>(window, QStringLiteral("rbCRLF"))->setChecked(true);
             Child<QRadioButton>(window, QStringLiteral("rbCR"))->setChecked(true);
         },
         "btnOVRArmband", "Armband OVR", "\x02RHG OVR\x03\r"},
        {"typed command",
         [](const QWidget &window) { Child<QLineEdit>(window, QStringLiteral("edBefehl"))->setText(QStringLiteral("fehler 256")); },
         "btnBefehl", "Ausführen", "ERG 256\r"},
    };
    // Each case gets a fresh terminal, reader and panel; the reader is opened before the click so
    // no byte is written before the slave side is read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PseudoTerminal terminal;
        SlaveReader station(terminal.SlavePath());
        ASSERT_TRUE(station.IsOpen());
        TesterPanel panel(terminal);
        ShortPauses(panel);
        c.setup(panel);
        Click(panel, QString::fromLatin1(c.button), c.caption);
        ASSERT_TRUE(station.WaitFor(c.bytes.size())) << station.received.toStdString();
        EXPECT_EQ(station.All(), c.bytes);
        // Once all the bytes have been read, the panel must no longer report that it is sending.
        EXPECT_FALSE(panel.IsSending());

        // The log lists each line as it went out, line ends and frame made visible.
        QStringList expectedLog;
        for (const QByteArray &line : WireLines(c.bytes))
            expectedLog.append(PacedOutput::Readable(line));
        QStringList logged = LogLines(panel);
        for (QString &entry : logged)
            entry = entry.section(QStringLiteral("  "), 1);  // without the time
        EXPECT_EQ(logged, expectedLog);
    }
}

TEST(TesterPanel, ClicksDuringAMeasurementQueueBehindIt)
{
    PseudoTerminal terminal;
    SlaveReader station(terminal.SlavePath());
    TesterPanel panel(terminal);
    // A 50 ms line pause keeps the measurement's four lines going out while the next two clicks
    // arrive.
    Child<QSpinBox>(panel, QStringLiteral("edZeilenpause"))->setValue(50);

    // The click returns at once; the lines go out from the event loop.
    Click(panel, QStringLiteral("btnMessungBestanden"), QStringLiteral("Messung bestanden"));
    EXPECT_TRUE(panel.IsSending());
    Click(panel, QStringLiteral("btnOVRArmband"), QStringLiteral("Armband OVR"));
    Click(panel, QStringLiteral("btnZuFrueh"), QStringLiteral("Zu früh losgelassen"));

    // The two later clicks go out after the measurement's four lines, in click order, giving six
    // lines and six log entries.
    const QByteArray expected = "RSL 1.2E6\rRSR 2.5E6\rRHG 1.1E6\rERG OK\rRHG OVR\rERG -10\r";
    ASSERT_TRUE(station.WaitFor(expected.size()));
    EXPECT_EQ(station.All(), expected);
    EXPECT_EQ(LogLines(panel).size(), 6);
    // The status returns to "Bereit." only once the queue is empty.
    EXPECT_EQ(Child<QLabel>(panel, QStringLiteral("lblStatus"))->text(), QStringLiteral("Bereit."));
}

TEST(TesterPanel, AVanishedLineIsReportedAndTheRestDropped)
{
    PseudoTerminal terminal;
    TesterPanel panel(terminal);
    ShortPauses(panel);

    // The whole measurement is queued; its first write finds the line gone.
    Click(panel, QStringLiteral("btnMessungBestanden"), QStringLiteral("Messung bestanden"));
    // The hang-up comes after the click but before the first line leaves, since the click only
    // queues the lines.
    terminal.Hangup();
    ASSERT_TRUE(WaitUntil([&] { return !panel.IsSending(); }));
    Settle(200);

    const QStringList log = LogLines(panel);
    // One error entry, and none of the four queued lines is logged as sent.
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("FEHLER: Das Pseudo-Terminal ist geschlossen."))) << log[0].toStdString();
    EXPECT_EQ(Child<QLabel>(panel, QStringLiteral("lblStatus"))->text(), QStringLiteral("Bereit."));

    // The next click reports again instead of hanging.
    Click(panel, QStringLiteral("btnZuFrueh"), QStringLiteral("Zu früh losgelassen"));
    // A click on the vanished line logs a second error instead of waiting for the line to come
    // back.
    ASSERT_TRUE(WaitUntil([&] { return LogLines(panel).size() == 2; }));
    EXPECT_TRUE(LogLines(panel)[1].contains(QStringLiteral("FEHLER:")));
}

TEST(TesterPanel, UnusableCommandIsLoggedAndSendsNothing)
{
    PseudoTerminal terminal;
    SlaveReader station(terminal.SlavePath());
    TesterPanel panel(terminal);
    // "schlecht" needs an integer argument and "viele" is not one, so the command is refused
    // before anything is queued.
    Child<QLineEdit>(panel, QStringLiteral("edBefehl"))->setText(QStringLiteral("schlecht viele"));
    Click(panel, QStringLiteral("btnBefehl"), QStringLiteral("Ausführen"));
    EXPECT_TRUE(station.All().isEmpty());
    const QStringList log = LogLines(panel);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("FEHLER: „schlecht“ braucht eine ganze Zahl"))) << log[0].toStdString();
}

TEST(TesterPanel, ShowsTheLineAndTheFormatInEffect)
{
    PseudoTerminal terminal;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The link is made before the panel is built, so the panel's label can show it.
    terminal.MakeLink(dir.filePath(QStringLiteral("testgeraet")));
    TesterPanel panel(terminal);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("ESD-Tester"));
    EXPECT_EQ(Child<QLabel>(panel, QStringLiteral("lblGeraet"))->text(), terminal.SlavePath());
    EXPECT_EQ(Child<QLabel>(panel, QStringLiteral("lblLink"))->text(), terminal.LinkPath());

    // Typed commands change the format; the controls follow, and what they show is sent.
    for (const char *command : {"rahmen an", "ende crlf", "stuecke 3", "stueckpause 0", "zeilenpause 700"})
        panel.RunCommand(QString::fromLatin1(command));
    EXPECT_TRUE(Child<QCheckBox>(panel, QStringLiteral("chkRahmen"))->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(panel, QStringLiteral("rbCRLF"))->isChecked());
    EXPECT_EQ(Child<QSpinBox>(panel, QStringLiteral("edStuecke"))->value(), 3);
    EXPECT_EQ(Child<QSpinBox>(panel, QStringLiteral("edStueckpause"))->value(), 0);
    EXPECT_EQ(Child<QSpinBox>(panel, QStringLiteral("edZeilenpause"))->value(), 700);

    // The radio button changed after the commands is what counts, so the line goes out framed but
    // ending in CR only.
    Child<QRadioButton>(panel, QStringLiteral("rbCR"))->setChecked(true);
    SlaveReader station(terminal.SlavePath());
    Click(panel, QStringLiteral("btnOVRSchuhRechts"), QStringLiteral("Schuh rechts OVR"));
    const QByteArray expected = "\x02RSR OVR\x03\r";
    ASSERT_TRUE(station.WaitFor(expected.size()));
    EXPECT_EQ(station.All(), expected);
}

TEST(TesterSimulatorProgram, PanelShowsTheWindowAndSendsTheArgumentCommands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("testgeraet"));
    QProcess simulator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    simulator.setProcessEnvironment(environment);
    simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/schwellwacht-testgeraet"),
                    {QStringLiteral("--link"), link, QStringLiteral("--panel"), QStringLiteral("rahmen an"), QStringLiteral("zufrueh")});
    ASSERT_TRUE(simulator.waitForStarted(10000)) << simulator.errorString().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return simulator.canReadLine() || simulator.state() == QProcess::NotRunning; }));
    const QString slave = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(slave.startsWith(QStringLiteral("/dev/"))) << slave.toStdString() << simulator.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), slave);

    // Opening through the link checks that it leads to the device the program printed.
    SlaveReader station(link);
    const QByteArray expected =
        "\x02"
        "ERG -10\x03\r";
    ASSERT_TRUE(station.WaitFor(expected.size()));
    EXPECT_EQ(station.All(), expected);

    simulator.terminate();
    ASSERT_TRUE(simulator.waitForFinished(10000));
    // On termination the program removes the link it made.
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the simulator removes its link";
}

TEST(TesterSimulatorProgram, PanelWithoutADisplaySaysSoInGerman)
{
    QProcess simulator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without any display variable the panel cannot start: a normal exit with code 1, and nothing
    // on standard output, because no device was opened.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    simulator.setProcessEnvironment(environment);
    simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/schwellwacht-testgeraet"), {QStringLiteral("--panel")});
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(simulator.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(simulator.exitCode(), 1);
    EXPECT_TRUE(simulator.readAllStandardOutput().isEmpty()) << "no line was opened";
    EXPECT_TRUE(QString::fromUtf8(simulator.readAllStandardError()).contains(QStringLiteral("fehlt eine grafische Anzeige")));
}

TEST(TesterPanel, TheDoorLampFollowsTheCoilTheStationSwitches)
{
    PseudoTerminal terminal;
    TesterPanel panel(terminal);
    // The lamp's state is read from its dynamic property "offen".
    auto *lamp = Child<QLabel>(panel, QStringLiteral("lblTuerLampe"));
    EXPECT_EQ(Child<QLabel>(panel, QStringLiteral("lblTuerModul"))->text(), QStringLiteral("ohne Relaismodul (Option --tuer-port)"));
    const int port = FreeLoopbackPort();
    DoorModule module(port);
    ASSERT_TRUE(module.Listening()) << module.Problem().toStdString();
    // Until UseDoor is called, the label says no relay module is in use; after it the panel
    // follows coil 2 of this module.
    panel.UseDoor(&module, 2);
    EXPECT_EQ(Child<QLabel>(panel, QStringLiteral("lblTuerModul"))->text(), QStringLiteral("Relaismodul 127.0.0.1:%1, Spule 2").arg(port));
    EXPECT_FALSE(lamp->property("offen").toBool());

    // The station's own door relay switches the module's coils.
    DoorSettings other;
    other.Host = QStringLiteral("127.0.0.1");
    other.Port = port;
    other.Spule = 1;
    other.ImpulsMs = 200;
    TDoorRelay station;
    station.Configure(other);
    station.Open();
    ASSERT_TRUE(WaitUntil([&] { return module.CoilOn(1); }));
    EXPECT_FALSE(lamp->property("offen").toBool());  // another output
    ASSERT_TRUE(WaitUntil([&] { return !module.CoilOn(1); }));

    // The same settings on coil 2 turn the lamp on and back off, and each change adds one log
    // entry.
    DoorSettings door = other;
    door.Spule = 2;
    station.Configure(door);
    station.Open();
    ASSERT_TRUE(WaitUntil([&] { return lamp->property("offen").toBool(); }));
    EXPECT_EQ(Child<QLabel>(panel, QStringLiteral("lblTuer"))->text(), QStringLiteral("offen"));
    ASSERT_TRUE(WaitUntil([&] { return !lamp->property("offen").toBool(); }));
    EXPECT_EQ(Child<QLabel>(panel, QStringLiteral("lblTuer"))->text(), QStringLiteral("zu"));
    const QStringList log = LogLines(panel);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("Tür freigegeben (Spule 2 an)"))) << log[0].toStdString();
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("Tür zu (Spule 2 aus)"))) << log[1].toStdString();
}

TEST(TesterPanel, TheBadgeFieldTypesOnlyWhatAReaderCould)
{
    PseudoTerminal terminal;
    TesterPanel panel(terminal);
    QStringList typed;
    // The callback receives each badge number the panel types.
    panel.SetBadgeTyping([&typed](const QString &number) { typed << number; });
    auto *field = Child<QLineEdit>(panel, QStringLiteral("edAusweis"));
    // Surrounding spaces are trimmed, so " 1003 " is typed as "1003".
    field->setText(QStringLiteral(" 1003 "));
    Click(panel, QStringLiteral("btnAusweis"), QStringLiteral("Ausweis vorhalten"));
    // The "ausweis" command fills the field and types the number as the button does.
    panel.RunCommand(QStringLiteral("ausweis LG-2001"));
    EXPECT_EQ(field->text(), QStringLiteral("LG-2001"));
    EXPECT_EQ(typed, (QStringList{QStringLiteral("1003"), QStringLiteral("LG-2001")}));

    // An empty field, a space, a semicolon and a letter with an umlaut are each refused: nothing
    // is typed and each refusal is logged, four entries in all.
    for (const char *bad : {"", "10 03", "10;03", "Müller"}) {
        field->setText(QString::fromUtf8(bad));
        Click(panel, QStringLiteral("btnAusweis"), QStringLiteral("Ausweis vorhalten"));
    }
    EXPECT_EQ(typed.size(), 2);
    const QStringList log = LogLines(panel);
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[0].contains(QStringLiteral("FEHLER: Bitte eine Ausweisnummer eingeben."))) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("kommt in Ausweisnummern nicht vor"))) << log[1].toStdString();
}

TEST(TesterSimulatorProgram, PanelTakesCommandsFromAScriptsPipe)
{
    QProcess simulator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    simulator.setProcessEnvironment(environment);
    simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/schwellwacht-testgeraet"), {QStringLiteral("--panel")});
    ASSERT_TRUE(simulator.waitForStarted(10000)) << simulator.errorString().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return simulator.canReadLine() || simulator.state() == QProcess::NotRunning; }));
    const QString slave = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(slave.startsWith(QStringLiteral("/dev/"))) << slave.toStdString();
    SlaveReader station(slave);
    // In panel mode, commands still arrive on standard input, one per line.
    simulator.write("rahmen an\nzufrueh\n");
    const QByteArray expected =
        "\x02"
        "ERG -10\x03\r";
    ASSERT_TRUE(station.WaitFor(expected.size()));
    EXPECT_EQ(station.All(), expected);
    simulator.terminate();
    ASSERT_TRUE(simulator.waitForFinished(10000));
}

TEST(TesterSimulatorProgram, TheDoorModuleNeedsThePanel)
{
    QProcess simulator;
    // A door port without --panel is refused with exit code 2 and a message on standard error.
    simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/schwellwacht-testgeraet"),
                    {QStringLiteral("--tuer-port"), QStringLiteral("1502")});
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(simulator.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(simulator.readAllStandardError()).contains(QStringLiteral("--tuer-port geht nur mit --panel")));
}
