/*
 * Reads one line from standard input with echo switched off while stdin is a console, shows the
 * prompt on standard error, and restores the previous console mode afterwards.
 */
#include "platform/TerminalPassword.h"

#include <QTextStream>

#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

QString ReadPasswordFromTerminal(const QString &prompt)
{
#ifdef Q_OS_WIN
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(input, &mode);
    if (console)
        ::SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
#else
    termios old{};
    const bool console = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (console) {
        termios silent = old;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
#endif
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (console) {
#ifdef Q_OS_WIN
        ::SetConsoleMode(input, mode);
#else
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
#endif
        // The Enter that ended the line was not echoed, so this newline moves the output past the
        // prompt.
        std::fputs("\n", stderr);
    }
    return line;
}
