#include "tools/testgeraet/BadgeTyper.h"

#include <QProcess>

namespace {
const QString kStationTitle = QStringLiteral("^Teststation Personenerdung$");
}

BadgeTyper::BadgeTyper(QObject *parent) : QObject(parent) {}

QString BadgeTyper::Check(const QString &number)
{
    if (number.isEmpty())
        return QStringLiteral("Bitte eine Ausweisnummer eingeben.");
    if (number.size() > 50)
        return QStringLiteral("Eine Ausweisnummer hat höchstens 50 Zeichen.");
    for (QChar c : number) {
        // What a reader types: letters, digits and a few signs, no blanks.
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
              || c == QLatin1Char('/')) || c.unicode() > 0x7E)
            return QStringLiteral("„%1“ kommt in Ausweisnummern nicht vor (erlaubt: A–Z, a–z, 0–9, - _ . /).").arg(c);
    }
    return QString();
}

QStringList BadgeTyper::Arguments(const QString &number)
{
    // The station's main window (the visible one with its title) gets the keyboard, then
    // the reader's keys follow; "type" takes the rest of the line as text.
    return {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), kStationTitle,
            QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("type"), QStringLiteral("--delay"),
            QString::number(KeyDelayMs), QStringLiteral("--"), number + QLatin1Char('\n')};  // "\n" types Enter
}

void BadgeTyper::Type(const QString &number)
{
    if (const QString problem = Check(number); !problem.isEmpty()) {
        emit finished(number, problem);
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        emit finished(number, QStringLiteral("Ausweis tippen geht nur unter X11 (xdotool); DISPLAY ist nicht gesetzt."));
        return;
    }
    if (m_process && m_process->state() != QProcess::NotRunning) {
        emit finished(number, QStringLiteral("Der vorige Ausweis wird noch getippt."));
        return;
    }
    delete m_process;
    m_process = new QProcess(this);
    connect(m_process, &QProcess::errorOccurred, this, [this, number](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            emit finished(number, QStringLiteral("xdotool fehlt (Debian-Paket xdotool)."));
    });
    connect(m_process, &QProcess::finished, this, [this, number](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0)
            emit finished(number, QString());
        else
            emit finished(number, QStringLiteral("Kein Fenster „Teststation Personenerdung“ gefunden (läuft die Station?)."));
    });
    m_process->start(QStringLiteral("xdotool"), Arguments(number));
}
