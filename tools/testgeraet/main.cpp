// schwellwacht-testgeraet: simulates the ESD tester on a pseudo-terminal.
//
//   schwellwacht-testgeraet [--link PATH] [--bleiben] [--panel [--tuer-port P
//       [--tuer-spule N] [--tuer-einheit U]]] [BEFEHL ...]
//
// Prints the device path of the station's side as the first line of standard output
// (set it as "Geraet" in Einstellungen.ini, or use the fixed --link path), runs the
// commands given as arguments, then one command per line of standard input until it
// ends. With --bleiben the line stays open after that until the simulator is stopped.
// With --panel the tester is a window with buttons instead; the line stays open until
// the window is closed. Standard input is read there only when it is no terminal (a
// pipe from a script), and "ausweis NUMMER" holds a badge to the station's reader.
// With --tuer-port the panel also simulates the door's relay module (Modbus TCP on
// 127.0.0.1:P) and shows the door lamp of coil N.

#include "tools/testgeraet/PseudoTerminal.h"
#include "tools/testgeraet/TesterPanel.h"
#include "tools/testgeraet/TesterSimulator.h"

#include "platform/Exceptions.h"

#include "platform/CommandLine.h"
#include "tools/testgeraet/DoorModule.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

class PseudoTerminalOutput : public TesterOutput {
public:
    explicit PseudoTerminalOutput(PseudoTerminal &terminal) : m_terminal(terminal) {}
    void Write(const QByteArray &bytes) override { m_terminal.Write(bytes); }
    void Pause(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

private:
    PseudoTerminal &m_terminal;
};

// For the signal handler, which may only use async-signal-safe calls.
char g_linkPath[4096] = {};
char g_slavePath[256] = {};

void StopOnSignal(int)
{
    if (g_linkPath[0] != '\0') {
        char target[sizeof g_slavePath] = {};
        const ssize_t n = ::readlink(g_linkPath, target, sizeof target - 1);
        if (n > 0 && std::strcmp(target, g_slavePath) == 0)
            ::unlink(g_linkPath);
    }
    ::_exit(0);
}

void CopyForSignalHandler(char *destination, size_t size, const QString &text)
{
    const QByteArray bytes = QFile::encodeName(text);
    std::strncpy(destination, bytes.constData(), size - 1);
}

const char *const kPanelOption = "--panel";

// The window needs a QApplication, which wants a display; without --panel the simulator
// stays a console program that runs anywhere. Decided before Qt parses the arguments.
bool WantsPanel(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], kPanelOption) == 0)
            return true;
    }
    return false;
}

// In the panel, commands also come from a script's pipe: one per line, as they arrive.
void ReadCommandsFromPipe(TesterPanel &window)
{
    if (::isatty(STDIN_FILENO))
        return;
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
    auto *pending = new QByteArray;
    QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, pending, &window] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);  // the script is done
            return;
        }
        pending->append(buffer, n);
        qsizetype end = 0;
        while ((end = pending->indexOf('\n')) >= 0) {
            QByteArray line = pending->left(end);
            pending->remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.trimmed().isEmpty())
                window.RunCommand(QString::fromLocal8Bit(line));
        }
    });
}

// Without any display Qt would end the program with its own English message.
bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char **argv)
{
    const bool withPanel = WantsPanel(argc, argv);
    if (withPanel && !HasDisplay()) {
        std::fprintf(stderr, "FEHLER: Für --panel fehlt eine grafische Anzeige (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt).\n");
        return 1;
    }
    const std::unique_ptr<QCoreApplication> application =
        withPanel ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    CommandLine::UseGermanTexts(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simuliert das ESD-Testgerät an einem Pseudo-Terminal.\n\n") + TesterSimulator::Help());
    parser.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("symbolischer Link auf das Gerät der Station"),
                                  QStringLiteral("pfad"));
    const QCommandLineOption stay(QStringLiteral("bleiben"),
                                  QStringLiteral("nach dem Ende der Standardeingabe offen bleiben, bis beendet"));
    const QCommandLineOption panel(QStringLiteral("panel"), QStringLiteral("Fenster „ESD-Tester“ mit Knöpfen statt der Standardeingabe"));
    const QCommandLineOption doorPort(QStringLiteral("tuer-port"),
                                      QStringLiteral("Relaismodul der Tür (Modbus TCP) auf 127.0.0.1 an diesem Port (nur mit --panel)"),
                                      QStringLiteral("port"));
    const QCommandLineOption doorCoil(QStringLiteral("tuer-spule"), QStringLiteral("die Spule der Türlampe (Vorgabe 0)"),
                                      QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption doorUnit(QStringLiteral("tuer-einheit"), QStringLiteral("Modbus-Geräteadresse des Moduls (Vorgabe 1)"),
                                      QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({link, stay, panel, doorPort, doorCoil, doorUnit});
    parser.addPositionalArgument(QStringLiteral("befehl"), QStringLiteral("Befehle, je Argument einer"), QStringLiteral("[befehl...]"));
    CommandLine::Parse(parser, app);

    QTextStream err(stderr);
    int doorPortValue = 0, doorCoilValue = 0, doorUnitValue = 1;
    if (parser.isSet(doorPort)) {
        bool portOk = false, coilOk = false, unitOk = false;
        doorPortValue = parser.value(doorPort).toInt(&portOk);
        doorCoilValue = parser.value(doorCoil).toInt(&coilOk);
        doorUnitValue = parser.value(doorUnit).toInt(&unitOk);
        if (!withPanel) {
            err << "FEHLER: --tuer-port geht nur mit --panel.\n";
            return 2;
        }
        if (!portOk || doorPortValue < 1 || doorPortValue > 65535 || !coilOk || doorCoilValue < 0 || doorCoilValue >= DoorModule::Coils
            || !unitOk || doorUnitValue < 0 || doorUnitValue > 255) {
            err << "FEHLER: --tuer-port 1 bis 65535, --tuer-spule 0 bis " << DoorModule::Coils - 1 << ", --tuer-einheit 0 bis 255.\n";
            return 2;
        }
    }
    const QStringList commands = parser.positionalArguments();
    for (const QString &command : commands) {
        const QString problem = TesterSimulator::Check(command);
        if (!problem.isEmpty()) {
            err << "FEHLER: " << problem << "\n";
            return 2;
        }
    }

    try {
        PseudoTerminal terminal;
        CopyForSignalHandler(g_slavePath, sizeof g_slavePath, terminal.SlavePath());
        if (parser.isSet(link)) {
            terminal.MakeLink(parser.value(link));
            CopyForSignalHandler(g_linkPath, sizeof g_linkPath, terminal.LinkPath());
        }
        std::signal(SIGINT, StopOnSignal);
        std::signal(SIGTERM, StopOnSignal);
        std::signal(SIGHUP, StopOnSignal);
        std::printf("%s\n", QFile::encodeName(terminal.SlavePath()).constData());
        std::fflush(stdout);
        if (!terminal.Problem().isEmpty())
            err << "WARNUNG: " << terminal.Problem() << Qt::endl;

        if (withPanel) {
            TesterPanel window(terminal);
            std::unique_ptr<DoorModule> door;
            if (doorPortValue > 0) {
                door = std::make_unique<DoorModule>(doorPortValue, doorUnitValue);
                if (!door->Listening())
                    err << "FEHLER: " << door->Problem() << Qt::endl;
                window.UseDoor(door.get(), doorCoilValue);
            }
            for (const QString &command : commands)
                window.RunCommand(command);
            ReadCommandsFromPipe(window);
            window.show();
            return app.exec();
        }

        PseudoTerminalOutput output(terminal);
        TesterSimulator simulator(output);
        for (const QString &command : commands)
            simulator.Execute(command);

        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            try {
                const QString problem = simulator.Execute(QString::fromLocal8Bit(line.c_str()));
                if (!problem.isEmpty())
                    err << "FEHLER: " << problem << Qt::endl;
            } catch (const Exception &e) {
                err << "FEHLER: " << e.Message() << Qt::endl;
            }
        }
        if (parser.isSet(stay)) {
            for (;;)
                ::pause();
        }
    } catch (const Exception &e) {
        err << "FEHLER: " << e.Message() << "\n";
        return 1;
    }
    return 0;
}
