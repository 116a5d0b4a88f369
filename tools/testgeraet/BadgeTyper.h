#pragma once
// Types a badge number into the station's window as a USB badge reader would: every key
// a few milliseconds after the last, then Enter. Under X11 this is xdotool in two steps:
// the station's main window gets the keyboard (the panel has it while one clicks there),
// then the keys go through the X server's test extension, the road of a real keyboard.
// (Keys that xdotool sends to a named window are synthetic events; a window that changes
// while they arrive sees Enter repeat.)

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
    // xdotool's arguments: the window first, then the keys of the number and Enter.
    static QStringList FocusArguments();
    static QStringList KeyArguments(const QString &number);

    // Starts typing; finished() tells how it went.
    void Type(const QString &number);

signals:
    // problem is empty when the keys went out.
    void finished(const QString &number, const QString &problem);

private:
    void run(const QString &number, const QStringList &arguments, bool keysNext);

    QProcess *m_process = nullptr;
};
