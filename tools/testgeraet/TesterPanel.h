#pragma once
// The ESD tester as a small window: buttons for what the real tester sends (whole
// measurements, single readings, overload, the early release), the line format, and a
// log of the lines as they went out. Sending runs from the event loop (PacedOutput), so
// the window stays usable while a measurement trickles out.

#include "tools/testgeraet/FailureCode.h"
#include "tools/testgeraet/PacedOutput.h"
#include "tools/testgeraet/TesterSimulator.h"

#include <QWidget>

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
    void RunCommand(const QString &command);
    // Something is queued that has not gone out yet.
    bool IsSending() const { return m_output.Pending() > 0; }

private:
    QGroupBox *BuildConnection();
    QGroupBox *BuildMeasurement();
    QGroupBox *BuildChannels();
    QGroupBox *BuildFormat();
    QGroupBox *BuildLog();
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
};
