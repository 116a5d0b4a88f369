/*
 * Types a badge number into the station's window by running xdotool twice. Type checks the number,
 * the display and whether a run is still busy, then starts a focus run. When that run exits
 * cleanly, its finished handler starts the key run. Both runs share m_process, and each outcome,
 * refusals included, is reported through the finished signal.
 */
#include "tools/testgeraet/BadgeTyper.h"

#include <QProcess>

namespace {
const QString kStationTitle = QStringLiteral("^Teststation Personenerdung$");
}

BadgeTyper::BadgeTyper(QObject *parent) : QObject(parent) {}

QString BadgeTyper::Check(const QString &number)
{
    // Empty and over-long numbers are refused before the character test, so a 51-character number
    // gets the length message.
    if (number.isEmpty())
        return QStringLiteral("Bitte eine Ausweisnummer eingeben.");
    if (number.size() > 50)
        return QStringLiteral("Eine Ausweisnummer hat höchstens 50 Zeichen.");
    // isLetterOrNumber alone would pass non-ASCII letters such as "ä". The test against 0x7E keeps
    // every accepted character within printable ASCII, matching the key names KeyArguments
    // produces.
    for (QChar c : number) {
        // What a reader types: letters, digits and a few signs, no blanks.
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('/'))
            || c.unicode() > 0x7E)
            return QStringLiteral("„%1“ kommt in Ausweisnummern nicht vor (erlaubt: A–Z, a–z, 0–9, - _ . /).").arg(c);
    }
    // An empty string means the number may be typed; callers test it with isEmpty.
    return QString();
}

QStringList BadgeTyper::FocusArguments()
{
    // The search pattern is anchored, so only a visible window with exactly this title matches.
    // windowfocus then acts on the window the search found, and --sync waits until that window has
    // the focus. If nothing matches, xdotool exits non-zero, and run reports the station window as
    // missing.
    return {QStringLiteral("search"),      QStringLiteral("--onlyvisible"), QStringLiteral("--name"), kStationTitle,
            QStringLiteral("windowfocus"), QStringLiteral("--sync")};
}

QStringList BadgeTyper::KeyArguments(const QString &number)
{
    // One "key" command for all keys, Enter last; without a window it types through the
    // test extension to whatever has the keyboard.
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(KeyDelayMs)};
    // Example: "A-1/2" gives key --delay 12 A minus 1 slash 2 Return; the four signs need their
    // key names, because xdotool key takes names, not characters.
    for (QChar c : number) {
        switch (c.unicode()) {
            case '-':
                arguments << QStringLiteral("minus");
                break;
            case '_':
                arguments << QStringLiteral("underscore");
                break;
            case '.':
                arguments << QStringLiteral("period");
                break;
            case '/':
                arguments << QStringLiteral("slash");
                break;
            default:
                arguments << QString(c);
                break;  // digits and letters are their own key names
        }
    }
    arguments << QStringLiteral("Return");
    return arguments;
}

void BadgeTyper::Type(const QString &number)
{
    // Refusals also go out through finished, so callers handle every outcome in one place.
    if (const QString problem = Check(number); !problem.isEmpty()) {
        emit finished(number, problem);
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        emit finished(number, QStringLiteral("Ausweis tippen geht nur unter X11 (xdotool); DISPLAY ist nicht gesetzt."));
        return;
    }
    // m_process stays set after a run ends, so the process state, not the pointer, decides whether
    // a number is still being typed.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        emit finished(number, QStringLiteral("Der vorige Ausweis wird noch getippt."));
        return;
    }
    // keysNext true makes the focus run's finished handler start the key run.
    run(number, FocusArguments(), true);
}

void BadgeTyper::run(const QString &number, const QStringList &arguments, bool keysNext)
{
    // deleteLater rather than delete, because run is called from inside the previous process's
    // finished signal, and that object must outlive the emission.
    if (m_process)
        m_process->deleteLater();
    m_process = new QProcess(this);
    connect(m_process, &QProcess::errorOccurred, this, [this, number](QProcess::ProcessError error) {
        // Only a failed start is reported here; a process that starts and then fails reaches the
        // finished handler with a non-zero code or a crash.
        if (error == QProcess::FailedToStart)
            emit finished(number, QStringLiteral("xdotool fehlt (Debian-Paket xdotool)."));
    });
    connect(m_process, &QProcess::finished, this, [this, number, keysNext](int code, QProcess::ExitStatus status) {
        const bool ok = status == QProcess::NormalExit && code == 0;
        // Four outcomes: focus succeeded starts the keys; keys succeeded reports an empty problem;
        // focus failed means no window; keys failed means the keys were not sent.
        if (ok && keysNext)
            run(number, KeyArguments(number), false);
        else if (ok)
            emit finished(number, QString());
        else if (keysNext)
            emit finished(number, QStringLiteral("Kein Fenster „Teststation Personenerdung“ gefunden (läuft die Station?)."));
        else
            emit finished(number, QStringLiteral("xdotool konnte die Tasten nicht senden."));
    });
    m_process->start(QStringLiteral("xdotool"), arguments);
}
