#include "platform/ComPort.h"

#include "platform/Exceptions.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

TApdComPort::TApdComPort(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &TApdComPort::ReadAndDispatch);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TApdComPort::OnError);
}

TApdComPort::~TApdComPort()
{
    // No events for a port that is going away.
    m_port.disconnect(this);
    m_port.close();
}

QString TApdComPort::PortNameOfComNumber(int comNumber)
{
    if (comNumber <= 0)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

QString TApdComPort::PortName() const
{
    return m_devicePath.isEmpty() ? PortNameOfComNumber(m_comNumber) : m_devicePath;
}

void TApdComPort::SetComNumber(int comNumber)
{
    const QString before = PortName();
    m_comNumber = comNumber;
    if (IsOpen() && PortName() != before) {
        ClosePort();
        OpenPort();
    }
}

void TApdComPort::SetDevicePath(const QString &devicePath)
{
    const QString before = PortName();
    m_devicePath = devicePath.trimmed();
    if (IsOpen() && PortName() != before) {
        ClosePort();
        OpenPort();
    }
}

bool TApdComPort::IsOpen() const
{
    return m_port.isOpen();
}

void TApdComPort::SetOpen(bool open)
{
    if (open == IsOpen())
        return;
    if (open)
        OpenPort();
    else
        ClosePort();
}

namespace {

QString DescribePort(int comNumber, const QString &devicePath, const QString &portName)
{
    if (!devicePath.isEmpty())
        return portName;
#ifdef Q_OS_WIN
    Q_UNUSED(comNumber);
    return portName;
#else
    return QStringLiteral("COM%1 (%2)").arg(comNumber).arg(portName);
#endif
}

QString ReasonOfOpenError(QSerialPort::SerialPortError error)
{
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return QStringLiteral("Das Gerät wurde nicht gefunden.");
        case QSerialPort::PermissionError:
            return QStringLiteral("Der Port wird bereits von einem anderen Programm benutzt, oder der Zugriff ist nicht erlaubt.");
        case QSerialPort::OpenError:
            return QStringLiteral("Der Port ist bereits geöffnet.");
        case QSerialPort::UnsupportedOperationError:
            return QStringLiteral("Die Einstellungen (9600 Baud, 8N1) werden vom Gerät nicht unterstützt.");
        default:
            return QStringLiteral("Das Gerät antwortet nicht.");
    }
}

}  // namespace

void TApdComPort::OpenPort()
{
    const QString name = PortName();
    if (name.isEmpty()) {
        // The original component asked for a port in a dialog of its own; this station
        // has none, so a missing port number is an ordinary failure to open.
        throw EComPortError(QStringLiteral("Es ist kein COM-Port eingestellt (COM %1 bezeichnet keinen Port).").arg(m_comNumber));
    }
    m_port.setPortName(name);
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setReadBufferSize(BufferSize);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        // The operating system's own words (Qt keeps the text of errno): whether the
        // device is missing, belongs to somebody else or is held by another program.
        const QString system = m_port.errorString();
        m_port.clearError();
        QString text = QStringLiteral("Der Port %1 konnte nicht geöffnet werden. %2")
                           .arg(DescribePort(m_comNumber, m_devicePath, name), ReasonOfOpenError(error));
        if (!system.isEmpty())
            text += QStringLiteral(" (Betriebssystem: %1)").arg(system);
        throw EComPortError(text);
    }
    // A pseudo-terminal (the simulator) has no modem lines; that is no reason to fail.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    ++m_openCount;
    m_readErrorsInRow = 0;
    m_readable.clear();
    m_readPos = 0;
    m_received.clear();
    m_recent.clear();
}

void TApdComPort::ClosePort()
{
    ++m_openCount;
    m_port.close();
    m_port.clearError();
    m_readable.clear();
    m_readPos = 0;
    m_received.clear();
    m_recent.clear();
}

void TApdComPort::FlushInBuffer()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Input);
    m_readable.clear();
    m_readPos = 0;
    m_received.clear();
    m_recent.clear();
}

bool TApdComPort::LineHungUp() const
{
#ifdef Q_OS_UNIX
    pollfd line{int(m_port.handle()), POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

void TApdComPort::OnError(QSerialPort::SerialPortError error)
{
    if (!m_port.isOpen())
        return;
    // The other end vanished (USB adapter unplugged, simulator ended). Qt keeps the port
    // "open": on a real port it reports a ResourceError, on a pseudo-terminal a ReadError
    // on every turn of the event loop. Close the port, so the next open tries afresh.
    bool gone = error == QSerialPort::ResourceError;
    if (error == QSerialPort::ReadError)
        gone = LineHungUp() || ++m_readErrorsInRow >= kReadErrorsUntilGone;
    if (!gone || m_closeQueued)
        return;
    // Not under Qt's feet: it is still inside its read handler.
    m_closeQueued = true;
    const quint64 opening = m_openCount;
    QMetaObject::invokeMethod(
        this,
        [this, opening] {
            m_closeQueued = false;
            if (m_openCount == opening && m_port.isOpen()) {
                ClosePort();
                emit LineLost(this);
            }
        },
        Qt::QueuedConnection);
}

quint16 TApdComPort::AddDataTrigger(const QByteArray &Data, bool IgnoreCase)
{
    if (!IsOpen())
        throw EComPortError(QStringLiteral("Der Port ist nicht geöffnet; der Auslöser kann nicht angelegt werden."));
    if (Data.isEmpty())
        throw EComPortError(QStringLiteral("Ein Auslöser braucht mindestens ein Zeichen."));
    if (m_triggers.size() >= 0xFFFF || m_lastHandle == 0xFFFF)
        throw EComPortError(QStringLiteral("Es können keine weiteren Auslöser angelegt werden."));
    m_triggers.append({++m_lastHandle, Data, IgnoreCase});
    m_longestTrigger = std::max(m_longestTrigger, int(Data.size()));
    return m_lastHandle;
}

void TApdComPort::RemoveTrigger(quint16 TriggerHandle)
{
    m_triggers.removeIf([TriggerHandle](const DataTrigger &t) { return t.Handle == TriggerHandle; });
}

char TApdComPort::GetChar()
{
    if (m_readPos >= m_readable.size())
        throw EComPortError(QStringLiteral("Der Empfangspuffer des Ports ist leer."));
    const char byte = m_readable.at(m_readPos++);
    if (m_readPos == m_readable.size()) {
        m_readable.clear();
        m_readPos = 0;
    }
    // A full buffer stopped the reading; carry on once there is room again.
    if (!m_dispatching && !m_resumeQueued && m_port.isOpen() && m_port.bytesAvailable() > 0) {
        m_resumeQueued = true;
        QMetaObject::invokeMethod(this, &TApdComPort::ReadAndDispatch, Qt::QueuedConnection);
    }
    return byte;
}

bool TApdComPort::Matches(const DataTrigger &trigger) const
{
    if (m_recent.size() < trigger.Data.size())
        return false;
    const QByteArrayView tail = QByteArrayView(m_recent).last(trigger.Data.size());
    if (!trigger.IgnoreCase)
        return tail == QByteArrayView(trigger.Data);
    return tail.compare(trigger.Data, Qt::CaseInsensitive) == 0;
}

void TApdComPort::ReportReceived()
{
    if (m_received.isEmpty())
        return;
    if (m_readPos > 0) {
        m_readable.remove(0, m_readPos);
        m_readPos = 0;
    }
    m_readable.append(m_received);
    m_received.clear();
    emit TriggerAvail(this, quint16(std::min<qsizetype>(m_readable.size(), 0xFFFF)));
}

void TApdComPort::ReadAndDispatch()
{
    m_resumeQueued = false;
    // A handler that runs an event loop must not see a second dispatch in between: the
    // running one picks the new bytes up when the handler returns.
    if (m_dispatching)
        return;
    m_dispatching = true;
    const QPointer<TApdComPort> self(this);
    const quint64 opening = m_openCount;
    // A handler may close the port (or the port be lost): the rest is then dropped,
    // as closing drops the buffers.
    const auto stillOpen = [&] { return self && m_openCount == opening && m_port.isOpen(); };

    while (stillOpen()) {
        const qsizetype room = BufferSize - InBuffUsed() - m_received.size();
        if (room <= 0)
            break;
        const QByteArray chunk = m_port.read(room);
        if (chunk.isEmpty())
            break;
        m_readErrorsInRow = 0;
        for (const char byte : chunk) {
            m_received.append(byte);
            if (m_longestTrigger == 0) {
                ++m_bytesDispatched;
                continue;
            }
            m_recent.append(byte);
            if (m_recent.size() > m_longestTrigger)
                m_recent.remove(0, m_recent.size() - m_longestTrigger);
            QVector<quint16> matched;
            for (const DataTrigger &trigger : std::as_const(m_triggers))
                if (Matches(trigger))
                    matched.append(trigger.Handle);
            if (matched.isEmpty()) {
                ++m_bytesDispatched;
                continue;
            }
            ReportReceived();
            for (const quint16 handle : std::as_const(matched)) {
                if (!stillOpen())
                    break;
                emit TriggerData(this, handle);
            }
            if (!self)
                return;
            // Counted once its line has been handled: a byte counted is a byte done with.
            ++m_bytesDispatched;
            if (!stillOpen())
                break;
        }
        if (stillOpen())
            ReportReceived();
    }

    if (!self)
        return;
    m_dispatching = false;
    if (m_port.isOpen() && m_port.bytesAvailable() > 0 && BufferSize - InBuffUsed() > 0 && !m_resumeQueued) {
        m_resumeQueued = true;
        QMetaObject::invokeMethod(this, &TApdComPort::ReadAndDispatch, Qt::QueuedConnection);
    }
}
