// schwellwacht-testgeraet: simulates the ESD tester on a pseudo-terminal.
//
//   schwellwacht-testgeraet [--link PATH] [--bleiben] [--panel] [BEFEHL ...]
//
// Prints the device path of the station's side as the first line of standard output
// (set it as "Geraet" in Einstellungen.ini, or use the fixed --link path), runs the
// commands given as arguments, then one command per line of standard input until it
// ends. With --bleiben the line stays open after that until the simulator is stopped.
// With --panel the tester is a window with buttons instead (standard input is not
// read); the line stays open until the window is closed.

#include "tools/testgeraet/PseudoTerminal.h"
#include "tools/testgeraet/TesterPanel.h"
#include "tools/testgeraet/TesterSimulator.h"

#include "platform/Exceptions.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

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
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simuliert das ESD-Testgerät an einem Pseudo-Terminal.\n\n")
                                     + TesterSimulator::Help());
    parser.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("symbolischer Link auf das Gerät der Station"), QStringLiteral("pfad"));
    const QCommandLineOption stay(QStringLiteral("bleiben"), QStringLiteral("nach dem Ende der Standardeingabe offen bleiben, bis beendet"));
    const QCommandLineOption panel(QStringLiteral("panel"), QStringLiteral("Fenster „ESD-Tester“ mit Knöpfen statt der Standardeingabe"));
    parser.addOptions({link, stay, panel});
    parser.addPositionalArgument(QStringLiteral("befehl"), QStringLiteral("Befehle, je Argument einer"), QStringLiteral("[befehl...]"));
    parser.process(app);

    QTextStream err(stderr);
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

        if (withPanel) {
            TesterPanel window(terminal);
            for (const QString &command : commands)
                window.RunCommand(command);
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
