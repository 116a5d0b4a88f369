#pragma once
// The ESD tester as a small window: buttons for what the real tester sends (whole
// measurements, single readings, overload, the early release), the line format, and a
// log of the lines as they went out. Sending runs from the event loop (PacedOutput), so
// the window stays usable while a measurement trickles out.
//
// Beside the tester, the rest of the entrance: a badge field that types a number into the
// station's window as a badge reader does, and the lamp of the door that the station's
// relay module (DoorModule) switches.

#include "tools/testgeraet/FailureCode.h"
#include "tools/testgeraet/PacedOutput.h"
#include "tools/testgeraet/TesterSimulator.h"

#include <QWidget>

#include <functional>

class BadgeTyper;
class DoorModule;
class PseudoTerminal;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TesterPanel : public QWidget {
    Q_OBJECT
public:
    explicit TesterPanel(PseudoTerminal &terminal, QWidget *parent = nullptr);

    // Runs one simulator command (as on the command line); a problem goes to the log.
    // "ausweis NUMMER" holds a badge to the reader instead.
    void RunCommand(const QString &command);

    // The door lamp follows this coil of the module (the panel does not own it).
    void UseDoor(DoorModule *module, int coil);
    // What types a badge number (xdotool by default; tests watch the numbers).
    void SetBadgeTyping(std::function<void(const QString &)> typing) { m_typeBadge = std::move(typing); }
    // Types the number in the badge field into the station, as a reader would.
    void HoldBadge();
    // Something is queued that has not gone out yet.
    bool IsSending() const { return m_output.Pending() > 0; }

private:
    QGroupBox *BuildConnection();
    QGroupBox *BuildMeasurement();
    QGroupBox *BuildChannels();
    QGroupBox *BuildFormat();
    QGroupBox *BuildLog();
    QGroupBox *BuildEntrance();
    void ShowDoor(bool open);
    QPushButton *MakeButton(const QString &caption, const QString &name);

    void ShowFormat();
    void UpdateCode();
    void UpdateStatus();
    void Log(const QString &text, bool problem = false);

    PseudoTerminal &m_terminal;
    PacedOutput m_output;
    TesterSimulator m_simulator;
    FailureCode m_code;

    QLabel *m_codeLabel = nullptr;
    QPushButton *m_verdictCode = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_cancel = nullptr;
    QLineEdit *m_command = nullptr;
    QCheckBox *m_framed = nullptr;
    QRadioButton *m_endCR = nullptr;
    QRadioButton *m_endCRLF = nullptr;
    QSpinBox *m_pieces = nullptr;
    QSpinBox *m_pieceDelay = nullptr;
    QSpinBox *m_linePause = nullptr;
    QLineEdit *m_badge = nullptr;
    QLabel *m_doorLamp = nullptr;
    QLabel *m_doorText = nullptr;
    QLabel *m_doorModule = nullptr;
    BadgeTyper *m_typer = nullptr;
    std::function<void(const QString &)> m_typeBadge;
    DoorModule *m_door = nullptr;
    int m_doorCoil = 0;
};
