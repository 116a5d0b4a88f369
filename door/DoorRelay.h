#pragma once
// The door or turnstile at the station: a coil of a Modbus TCP relay module, switched on
// by a pass and off again after the pulse. Everything runs from the event loop, with
// short time-outs, so a module that is away never holds up a verdict or a screen; the
// next pass simply tries again.
//
// The pulse counts on the monotonic clock from the module's confirmation of "on" and
// lasts at least ImpulsMs (a pass during the pulse starts it anew), so the door is never
// released for less than the setting, whatever the timers or the wall clock do.
//
// After any command the module did not confirm, the coil may be on: its state is
// "unknown", and "off" is sent again every RetryOffMs until the module confirms it —
// whatever happens meanwhile, a pass while the module is away included — so a door never
// stays open because of a lost packet or a module that was away for a while. The status
// line says so meanwhile.

#include "config/EntranceSettings.h"

#include <QObject>
#include <QString>

class QModbusReply;
class QModbusTcpClient;
class QTimer;

class TDoorRelay : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 1500;
    static constexpr int ReplyTimeoutMs = 1000;
    static constexpr int RetryOffMs = 2000;

    enum class Coil { Off, On, Unknown };

    explicit TDoorRelay(QObject *parent = nullptr);
    ~TDoorRelay() override;

    // The module and coil for the next opening; without a host the door does nothing.
    void Configure(const DoorSettings &settings);
    const DoorSettings &Settings() const { return m_settings; }

    // A pass: the coil goes on, and off again ImpulsMs after the module confirmed it. A
    // pass during the pulse lengthens it. Returns at once.
    void Open();

    Coil CoilState() const { return m_coil; }
    // What the station's status line says about the door; empty while all is well.
    const QString &Problem() const { return m_problem; }

signals:
    void opened();  // the module confirmed the coil on
    void closed();  // the module confirmed the coil off after the pulse
    void problemChanged(const QString &text);

private:
    void sync();
    void pulseEnds();
    void retryOffLater();
    void startConnect();
    void connectFailed(const QString &reason);
    void write(bool on);
    void written(QModbusReply *reply, bool on);
    void setProblem(const QString &text);
    QString possiblyOpen() const;
    QString module() const;
    void dropClient();

    DoorSettings m_settings;
    QModbusTcpClient *m_client = nullptr;
    QTimer *m_pulse;
    QTimer *m_connectTimer;
    QTimer *m_retry;
    bool m_wantOn = false;
    qint64 m_pulseEndsAtMs = 0;  // monotonic: the coil may go off from here on
    bool m_connecting = false;
    bool m_writing = false;
    Coil m_coil = Coil::Off;
    QString m_problem;
};
