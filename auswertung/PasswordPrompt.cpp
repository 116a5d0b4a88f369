/*
 * Reads a password line from standard input, either as plain text or, at a terminal, twice with
 * echo switched off; Read chooses the way and compares the two entries.
 */
#include "auswertung/PasswordPrompt.h"

#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace PasswordPrompt {
namespace {

std::optional<QString> readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    // A trailing CR is dropped, so input with Windows line ends gives the same password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

std::optional<QString> readHidden(const QString &prompt)
{
    QTextStream(stderr) << prompt << Qt::flush;
#ifdef Q_OS_UNIX
    termios old{};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input typed before the change, both when echo goes off and when
        // it comes back.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<QString> line = readLine();
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
#else
    std::optional<QString> line = readLine();
#endif
    // The newline the user typed was not echoed, so one is printed to end the prompt line.
    QTextStream(stderr) << "\n" << Qt::flush;
    return line;
}

}  // namespace

std::optional<QString> Read(const QString &user, bool fromStdin)
{
#ifdef Q_OS_UNIX
    const bool terminal = isatty(STDIN_FILENO);
#else
    // Without termios, a terminal is assumed unless reading from standard input was asked for.
    const bool terminal = !fromStdin;
#endif
    if (fromStdin || !terminal)
        return readLine();
    const std::optional<QString> first = readHidden(QStringLiteral("Neues Passwort für %1: ").arg(user));
    if (!first)
        return std::nullopt;
    const std::optional<QString> second = readHidden(QStringLiteral("Passwort wiederholen: "));
    if (!second || *second != *first) {
        QTextStream(stderr) << "Die beiden Eingaben sind verschieden; nichts wurde geändert.\n";
        return std::nullopt;
    }
    return first;
}

}  // namespace PasswordPrompt
