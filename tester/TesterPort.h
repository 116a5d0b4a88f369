#pragma once
// The tester's port through one measurement, without a window: whether the measurement
// wants it open, opening it (COM 0: the person picks a port, once per measurement),
// trying again about once a second while it is not open, a line that vanished (the
// adapter unplugged) and came back, and the lines it delivers.
//
// The screen says what the measurement allows (SetReady) and shows what this reports:
// openFailed asks for the overlay, stateChanged for the "not connected" line, and
// lineReceived hands over each line of the current line-end trigger.

#include "tester/TesterLine.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

class TApdComPort;

class TTesterPort : public QObject {
    Q_OBJECT
public:
    // A port that is not open is tried again about once a second, quietly.
    static constexpr int RetryPauseMs = 1000;

    explicit TTesterPort(TApdComPort &port, QObject *parent = nullptr);

    TApdComPort &Port() const { return m_port; }

    // A new measurement: nothing opened, failed or chosen yet; the port closed. The
    // station's own retry runs from now until EndMeasurement.
    void BeginMeasurement();
    void EndMeasurement();

    // The measurement may use the port: it runs, nobody's identity is in doubt, and a name
    // is confirmed. Changing it neither opens nor closes the port.
    void SetReady(bool ready);
    bool Ready() const { return m_ready; }
    // The setting names no port that could ever open (COM not a number, no port chosen):
    // no retry can help.
    void SetUnusable() { m_unusable = true; }
    bool Unusable() const { return m_unusable; }
    bool Wanted() const { return m_ready && !m_unusable; }

    // Opens the port unless it is open. A failure asks for the overlay (openFailed) when
    // reportFailure is set. Returns whether the port is open.
    bool Open(bool reportFailure);
    // Opens as Port_oeffnen does: a failure is reported unless the port was open earlier in
    // this measurement (a lost line is told by the line on the screen, not by the overlay).
    bool OpenReportingFirstFailure() { return Open(!m_wasOpen); }
    // Tries again now when wanted and not open (the overlay was closed, uncovering the screen).
    void Retry() { retry(!m_wasOpen); }
    // The station's own quiet try, as the retry timer makes it about once a second (tests
    // call it instead of waiting for the timer).
    void RetryTick() { retry(false); }
    // The repaint's rule: a retry is due when wanted and not open and the last failure lies
    // at least RetryPauseMs back.
    bool RetryDue() const;
    // The measurement waits for a tester that is not connected (the screen says so).
    bool TesterMissing() const;
    bool IsOpen() const;

    // The line being put together, and the handle of the line-end trigger whose lines are
    // handled (registered with the first open that succeeds; it stays across closing).
    TTesterLine Zeile;
    quint16 CRTrig = 0;

signals:
    // A whole line of the current trigger, without its framing bytes.
    void lineReceived(const QString &line);
    // Opening failed and the person is to learn it (the overlay).
    void openFailed();
    // Open, lost or given up: what the screen shows of the tester may have changed.
    void stateChanged();

private:
    void ApdComPort1TriggerAvail(quint16 Count);
    void ApdComPort1TriggerData(quint16 TriggerHandle);
    void lineLost();
    void retry(bool reportFailure);
    bool choosePortOnce();

    TApdComPort &m_port;
    QTimer m_retry;
    bool m_ready = false;
    bool m_unusable = false;
    bool m_wasOpen = false;    // open earlier in this measurement: a loss is told quietly
    bool m_chosen = false;     // COM 0: a port was picked for this measurement
    qint64 m_failedAtMs = -1;  // monotonic; when opening last failed
    QString m_loggedFailure;   // the reason of the last failure to open written to the log
};
