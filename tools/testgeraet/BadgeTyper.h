#pragma once
// Types a badge number into the station's window as a USB badge reader would: every key
// a few milliseconds after the last, then Enter. Under X11 this is xdotool, which gives
// the station's main window the keyboard first (the panel has it while one clicks there).

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

class BadgeTyper : public QObject {
    Q_OBJECT
public:
    // Milliseconds between two keys: reader pace.
    static constexpr int KeyDelayMs = 12;

    explicit BadgeTyper(QObject *parent = nullptr);

    // Why a number cannot be typed (German), or empty.
    static QString Check(const QString &number);
    // xdotool's arguments for the number.
    static QStringList Arguments(const QString &number);

    // Starts typing; finished() tells how it went.
    void Type(const QString &number);

signals:
    // problem is empty when the keys went out.
    void finished(const QString &number, const QString &problem);

private:
    QProcess *m_process = nullptr;
};
