#pragma once
// The tester's serial port with data triggers, in the manner of the AsyncPro port
// component the station was written against, over QSerialPort.
//
// Received bytes are reported in two steps, both on the main thread:
//   TriggerAvail(CP, Count)  Count bytes may now be read with GetChar;
//   TriggerData(CP, Handle)  a registered data trigger matched.
// Before a trigger's match is reported, every byte up to and including the matching
// byte has been made readable through TriggerAvail, and no byte after it. One match
// raises one TriggerData per trigger whose text ends there, in registration order.
//
// The port only opens and closes when asked: 9600 baud, 8N1, no flow control, DTR and
// RTS asserted while open, 4096-byte buffers.

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QVector>

class TApdComPort : public QObject {
    Q_OBJECT
public:
    static constexpr int BufferSize = 4096;

    explicit TApdComPort(QObject *parent = nullptr);
    ~TApdComPort() override;

    // COM n: "COMn" on Windows, "/dev/ttyS(n-1)" elsewhere; 0 names no port.
    // Changing the port while it is open reopens it on the new port.
    int ComNumber() const { return m_comNumber; }
    void SetComNumber(int comNumber);
    // A device path (USB adapter, the tester simulator) that takes the place of the number;
    // empty for none.
    const QString &DevicePath() const { return m_devicePath; }
    void SetDevicePath(const QString &devicePath);
    // The device that opening uses; empty when neither a path nor a number names one.
    QString PortName() const;
    static QString PortNameOfComNumber(int comNumber);

    // Opening an open port and closing a closed one change nothing.
    // Opening raises EComPortError when the port cannot be opened.
    void SetOpen(bool open);
    void Open() { SetOpen(true); }
    void Close() { SetOpen(false); }
    bool IsOpen() const;

    // Registers a data trigger (the text to match) and returns its handle (never 0).
    // The port must be open (EComPortError otherwise); the trigger then stays
    // registered, with its handle, across closing and reopening.
    quint16 AddDataTrigger(const QByteArray &Data, bool IgnoreCase);
    // Forgets a trigger; an unknown handle changes nothing.
    void RemoveTrigger(quint16 TriggerHandle);

    // Throws away what was received and not yet read, in the port and here.
    void FlushInBuffer();

    // Number of reported bytes that GetChar can still return.
    int InBuffUsed() const { return int(m_readable.size() - m_readPos); }
    bool CharReady() const { return InBuffUsed() > 0; }
    // Bytes read from the line since the port was made, each counted once the handlers of
    // the triggers it completed have returned (a test waits on it for the station to have
    // taken what it sent).
    qint64 BytesDispatched() const { return m_bytesDispatched; }
    // The next reported byte; EComPortError when none is left.
    char GetChar();

signals:
    void TriggerAvail(TApdComPort *CP, quint16 Count);
    void TriggerData(TApdComPort *CP, quint16 TriggerHandle);
    // The device vanished while open (adapter unplugged, cable pulled): the port has
    // closed itself and opens again only when asked.
    void LineLost(TApdComPort *CP);

private:
    struct DataTrigger {
        quint16 Handle;
        QByteArray Data;
        bool IgnoreCase;
    };

    void OpenPort();
    void ClosePort();
    void ReadAndDispatch();
    bool Matches(const DataTrigger &trigger) const;
    // Moves the received bytes into the readable buffer and reports them.
    void ReportReceived();
    void OnError(QSerialPort::SerialPortError error);
    bool LineHungUp() const;

    QSerialPort m_port;
    int m_comNumber = 0;
    QString m_devicePath;
    QVector<DataTrigger> m_triggers;
    quint16 m_lastHandle = 0;
    int m_longestTrigger = 0;

    QByteArray m_readable;  // reported; GetChar takes from m_readPos on
    qsizetype m_readPos = 0;
    QByteArray m_received;  // taken from the port, not yet reported
    QByteArray m_recent;    // the last bytes, for triggers that span several bytes or reads
    bool m_dispatching = false;
    bool m_resumeQueued = false;
    quint64 m_openCount = 0;  // tells a dispatch that the port was closed under it
    // Read errors without data in between; a line that keeps failing is treated as gone.
    static constexpr int kReadErrorsUntilGone = 100;
    int m_readErrorsInRow = 0;
    qint64 m_bytesDispatched = 0;
    bool m_closeQueued = false;
};
