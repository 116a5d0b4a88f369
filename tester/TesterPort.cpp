#include "tester/TesterPort.h"

#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/StationLog.h"

#include <QSerialPortInfo>
#include <QStringList>

TTesterPort::TTesterPort(TApdComPort &port, QObject *parent) : QObject(parent), m_port(port)
{
    connect(&m_port, &TApdComPort::TriggerAvail, this, [this](TApdComPort *, quint16 count) { ApdComPort1TriggerAvail(count); });
    connect(&m_port, &TApdComPort::TriggerData, this, [this](TApdComPort *, quint16 handle) { ApdComPort1TriggerData(handle); });
    connect(&m_port, &TApdComPort::LineLost, this, [this] { lineLost(); });
    m_retry.setInterval(RetryPauseMs);
    connect(&m_retry, &QTimer::timeout, this, &TTesterPort::RetryTick);
}

void TTesterPort::BeginMeasurement()
{
    m_wasOpen = false;
    m_unusable = false;
    m_chosen = false;
    m_failedAtMs = -1;
    m_port.Close();
    m_retry.start();
}

void TTesterPort::EndMeasurement()
{
    m_retry.stop();
    m_ready = false;
    m_port.Close();
    Zeile.Clear();
}

void TTesterPort::SetReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit stateChanged();
}

bool TTesterPort::IsOpen() const
{
    return m_port.IsOpen();
}

bool TTesterPort::RetryDue() const
{
    return Wanted() && !m_port.IsOpen() && (m_failedAtMs < 0 || Clock::MonotonicMs() - m_failedAtMs >= RetryPauseMs);
}

bool TTesterPort::TesterMissing() const
{
    // A port that no retry can open is missing too: the line says where to look.
    return m_ready && !m_port.IsOpen();
}

// COM 0 names no port: the person picks one of the ports present, for this measurement.
bool TTesterPort::choosePortOnce()
{
    if (!m_port.PortName().isEmpty() || m_chosen)
        return true;
    QStringList choices;
    QStringList locations;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString description = info.description().isEmpty() ? info.manufacturer() : info.description();
        choices << (description.isEmpty() ? info.portName() : info.portName() + QStringLiteral(" – ") + description);
        locations << info.systemLocation();
    }
    const QString text = choices.isEmpty() ? QStringLiteral("Es ist kein COM-Port eingestellt, und es wurde kein serieller Port gefunden.")
                                           : QStringLiteral("Es ist kein COM-Port eingestellt. Bitte wählen Sie den Port des Testgeräts:");
    const int chosen = Dialogs::Choose(text, choices);
    if (chosen < 0 || chosen >= locations.size()) {
        m_unusable = true;  // cancelled: a failure to open, not asked again
        return false;
    }
    m_chosen = true;
    m_port.SetDevicePath(locations.at(chosen));
    return true;
}

bool TTesterPort::Open(bool reportFailure)
{
    if (m_port.IsOpen())
        return true;
    try {
        if (!choosePortOnce())
            throw EComPortError(QStringLiteral("Es wurde kein COM-Port ausgewählt."));
        m_port.Open();
        // One line-end trigger serves every measurement (only its events are handled);
        // it is registered with the first successful open, whenever that happens.
        if (CRTrig == 0)
            CRTrig = m_port.AddDataTrigger(QByteArray("\r"), false);
        // What the line held while the port was closed belongs to no measurement.
        m_port.FlushInBuffer();
        Zeile.Clear();
        m_failedAtMs = -1;
        m_wasOpen = true;
        if (!m_loggedFailure.isEmpty())
            StationLog::Write(QStringLiteral("Testgerät: der Port %1 ist offen.").arg(m_port.PortName()));
        m_loggedFailure.clear();
    } catch (const Exception &e) {
        // Why, in the log: once for every new reason, not at every retry.
        const QString reason = DescribeException(e);
        if (reason != m_loggedFailure) {
            m_loggedFailure = reason;
            StationLog::Write(QStringLiteral("Testgerät: %1").arg(reason));
        }
        // The pause before the next try counts from here.
        m_failedAtMs = Clock::MonotonicMs();
        if (reportFailure)
            emit openFailed();
    }
    emit stateChanged();
    return m_port.IsOpen();
}

// The station's own retry, about once a second, is quiet: the line on the screen says
// that the tester is missing, and the measurement goes on by itself once it is back.
void TTesterPort::retry(bool reportFailure)
{
    if (Wanted() && !m_port.IsOpen())
        Open(reportFailure);
    emit stateChanged();
}

void TTesterPort::lineLost()
{
    // Half a line from before the loss belongs to nothing that follows.
    Zeile.Clear();
    emit stateChanged();
}

void TTesterPort::ApdComPort1TriggerAvail(quint16 Count)
{
    for (int i = 0; i < Count && m_port.CharReady(); ++i)
        Zeile.AddByte(m_port.GetChar());
}

void TTesterPort::ApdComPort1TriggerData(quint16 TriggerHandle)
{
    if (TriggerHandle != CRTrig)
        return;
    // Every line of the current trigger empties the buffer once handled, whatever happened.
    const QString line = Zeile.Text();
    Zeile.Clear();
    emit lineReceived(line);
}
