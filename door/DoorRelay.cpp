#include "door/DoorRelay.h"

#include "platform/Clock.h"
#include "platform/StationLog.h"

#include <QModbusDataUnit>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QTimer>
#include <QVariant>

#include <algorithm>

TDoorRelay::TDoorRelay(QObject *parent)
    : QObject(parent), m_pulse(new QTimer(this)), m_connectTimer(new QTimer(this)), m_retry(new QTimer(this))
{
    m_pulse->setSingleShot(true);
    m_pulse->setTimerType(Qt::PreciseTimer);
    connect(m_pulse, &QTimer::timeout, this, &TDoorRelay::pulseEnds);
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(ConnectTimeoutMs);
    connect(m_connectTimer, &QTimer::timeout, this,
            [this] { connectFailed(QStringLiteral("keine Verbindung nach %1 ms").arg(ConnectTimeoutMs)); });
    m_retry->setSingleShot(true);
    m_retry->setInterval(RetryOffMs);
    connect(m_retry, &QTimer::timeout, this, &TDoorRelay::sync);
}

TDoorRelay::~TDoorRelay() = default;

void TDoorRelay::Configure(const DoorSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    // The next connect goes to the new module.
    if (!m_connecting && !m_writing)
        dropClient();
}

QString TDoorRelay::module() const
{
    return QStringLiteral("%1:%2").arg(m_settings.Host).arg(m_settings.Port);
}

void TDoorRelay::Open()
{
    if (!m_settings.Enabled())
        return;
    m_wantOn = true;
    if (m_coil == Coil::On) {
        // A pass during the pulse: open longer, counted from this pass.
        m_pulseEndsAtMs = std::max(m_pulseEndsAtMs, Clock::MonotonicMs() + m_settings.ImpulsMs);
        m_pulse->start(int(m_pulseEndsAtMs - Clock::MonotonicMs()));
    }
    sync();
}

void TDoorRelay::pulseEnds()
{
    // A timer may fire a little early; the door stays released for the whole pulse.
    const qint64 left = m_pulseEndsAtMs - Clock::MonotonicMs();
    if (left > 0) {
        m_pulse->start(int(left));
        return;
    }
    m_wantOn = false;
    sync();
}

// The coil may be on: "off" again after a pause, until the module confirms it.
void TDoorRelay::retryOffLater()
{
    if (m_coil != Coil::Off && !m_wantOn && !m_retry->isActive())
        m_retry->start();
}

// What the status line says while the coil may still be on.
QString TDoorRelay::possiblyOpen() const
{
    return QStringLiteral(
               "Die Tür ist möglicherweise noch offen: Das Relaismodul %1 hat das Ausschalten von Spule %2 nicht "
               "bestätigt. Die Station versucht es weiter.")
        .arg(module())
        .arg(m_settings.Spule);
}

// Brings the coil to what is wanted, one step at a time; each answer calls it again.
void TDoorRelay::sync()
{
    m_retry->stop();
    if (m_connecting || m_writing)
        return;
    if (m_wantOn && m_coil == Coil::On)
        return;  // the pulse runs
    if (!m_wantOn && m_coil == Coil::Off) {
        // Nothing to do until the next pass; the module's connection is not held.
        if (m_client && m_client->state() != QModbusDevice::UnconnectedState)
            m_client->disconnectDevice();
        return;
    }
    if (!m_client || m_client->state() != QModbusDevice::ConnectedState) {
        startConnect();
        return;
    }
    write(m_wantOn);
}

void TDoorRelay::startConnect()
{
    if (!m_client) {
        m_client = new QModbusTcpClient(this);
        m_client->setConnectionParameter(QModbusDevice::NetworkAddressParameter, m_settings.Host);
        m_client->setConnectionParameter(QModbusDevice::NetworkPortParameter, m_settings.Port);
        m_client->setTimeout(ReplyTimeoutMs);
        m_client->setNumberOfRetries(0);
        connect(m_client, &QModbusDevice::stateChanged, this, [this](QModbusDevice::State state) {
            if (!m_connecting)
                return;
            if (state == QModbusDevice::ConnectedState) {
                m_connecting = false;
                m_connectTimer->stop();
                sync();
            } else if (state == QModbusDevice::UnconnectedState) {
                connectFailed(m_client->errorString());
            }
        });
    }
    m_connecting = true;
    m_connectTimer->start();
    if (!m_client->connectDevice())
        connectFailed(m_client->errorString());
}

void TDoorRelay::connectFailed(const QString &reason)
{
    if (!m_connecting)
        return;
    m_connecting = false;
    m_connectTimer->stop();
    StationLog::Write(QStringLiteral("Relaismodul der Tür %1 nicht erreichbar: %2")
                          .arg(module(), reason.isEmpty() ? QStringLiteral("Verbindung abgelehnt oder getrennt") : reason));
    // Deferred: this may run inside the client's own signal.
    if (QModbusTcpClient *client = m_client) {
        m_client = nullptr;
        client->disconnect(this);
        QTimer::singleShot(0, client, [client] {
            client->disconnectDevice();
            client->deleteLater();
        });
    }
    if (m_wantOn) {
        m_wantOn = false;
        m_pulse->stop();
    }
    // A coil that may be on is the first thing to tell, and "off" is tried again whatever
    // the reason for this connect was.
    if (m_coil != Coil::Off)
        setProblem(possiblyOpen());
    else
        setProblem(QStringLiteral("Die Tür konnte nicht geöffnet werden: Das Relaismodul %1 ist nicht erreichbar. "
                                  "Der nächste bestandene Test versucht es wieder.")
                       .arg(module()));
    retryOffLater();
}

void TDoorRelay::write(bool on)
{
    const QModbusDataUnit unit(QModbusDataUnit::Coils, m_settings.Spule, QList<quint16>{quint16(on ? 1 : 0)});
    QModbusReply *reply = m_client->sendWriteRequest(unit, m_settings.Einheit);
    if (!reply) {
        m_writing = true;  // handled as an unanswered write below
        written(nullptr, on);
        return;
    }
    m_writing = true;
    if (reply->isFinished()) {
        written(reply, on);
        return;
    }
    // Only the first answer counts: a client that closes its connection reports the
    // replies it still holds a second time, as aborted.
    connect(reply, &QModbusReply::finished, this, [this, reply, on] {
        reply->disconnect(this);
        written(reply, on);
    });
}

void TDoorRelay::written(QModbusReply *reply, bool on)
{
    m_writing = false;
    const bool ok = reply && reply->error() == QModbusDevice::NoError;
    // A module that refused the write answered: the coil is as it was.
    const bool refused = reply && reply->error() == QModbusDevice::ProtocolError;
    QString reason = reply ? reply->errorString() : (m_client ? m_client->errorString() : QString());
    if (reason.isEmpty())
        reason = QStringLiteral("keine Antwort");
    if (reply)
        reply->deleteLater();
    if (ok) {
        m_coil = on ? Coil::On : Coil::Off;
        setProblem(QString());
        if (on) {
            // From the confirmation: the module switched before it answered.
            m_pulseEndsAtMs = Clock::MonotonicMs() + m_settings.ImpulsMs;
            m_pulse->start(m_settings.ImpulsMs);
            emit opened();
        } else {
            emit closed();
        }
        // Not from inside the client's own signal: the next step may close its connection.
        QTimer::singleShot(0, this, &TDoorRelay::sync);
        return;
    }
    StationLog::Write(QStringLiteral("Relaismodul der Tür %1, Spule %2 %3 fehlgeschlagen: %4")
                          .arg(module())
                          .arg(m_settings.Spule)
                          .arg(on ? QStringLiteral("einschalten") : QStringLiteral("ausschalten"), reason));
    if (!refused)
        m_coil = Coil::Unknown;  // it may have switched without the answer arriving
    if (on) {
        m_wantOn = false;
        m_pulse->stop();
    }
    if (m_coil != Coil::Off)
        setProblem(possiblyOpen());
    else
        setProblem(QStringLiteral("Die Tür konnte nicht geöffnet werden: Das Relaismodul %1 hat Spule %2 nicht eingeschaltet. "
                                  "Der nächste bestandene Test versucht es wieder.")
                       .arg(module())
                       .arg(m_settings.Spule));
    if (m_coil != Coil::Off) {
        // A fresh connection for the next try: this one may be what failed.
        if (QModbusTcpClient *client = m_client)
            QTimer::singleShot(0, client, [client] { client->disconnectDevice(); });
        retryOffLater();
    }
}

void TDoorRelay::setProblem(const QString &text)
{
    if (text == m_problem)
        return;
    m_problem = text;
    emit problemChanged(text);
}

void TDoorRelay::dropClient()
{
    if (!m_client)
        return;
    m_client->disconnect(this);
    m_client->disconnectDevice();
    m_client->deleteLater();
    m_client = nullptr;
}
