#pragma once
// "Prüfgerät prüfen": the check of the tester against its reference resistors. Asks for
// the personnel number of somebody allowed to run it, then for the reference at one
// channel after the other, shows each reading against its reference with in or out of
// tolerance, and hands the finished check to the writer (TVerificationWriter), which keeps
// it on the disk and writes it to the database beside the screens. The order and the
// judging live in TTesterVerification; this window only shows them.

#include "config/VerificationSettings.h"
#include "platform/widgets/DesignScaler.h"
#include "verification/logic/TesterVerification.h"

#include <QString>
#include <QVector>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class TApdComPort;
class TPictureBox;
class TTesterPort;
class TTouchKeyboard;
class TVerificationWriter;

class TTesterCheckWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1920;
    static constexpr int DesignHeight = 1100;
    // A check left alone goes back to the main screen after this long.
    static constexpr int IdleCloseMs = 300000;

    explicit TTesterCheckWindow(TVerificationWriter *writer, QWidget *parent = nullptr);
    ~TTesterCheckWindow() override;

    // Shows the screen at the personnel number, with these settings and this tester's
    // port (COM number text and device path as in Einstellungen.ini); returns at once.
    void Start(const VerificationSettings &settings, const QString &station, const QString &comPort, const QString &device);
    // Enter on the personnel number: the check begins when the number may run it.
    void ConfirmPersonnelNumber();
    // A badge read while the screen asks for the personnel number counts as typed and
    // confirmed; at any other time it is not for this screen.
    void BadgeRead(const QString &Nummer);
    // The last reading is taken again.
    void RepeatLast();

    const TTesterVerification *Check() const { return m_check ? &*m_check : nullptr; }
    const std::optional<VerificationRun> &Finished() const { return m_finished; }
    TTesterPort &TesterPort() const { return *m_port; }

    // Controls the tests look at.
    QStackedWidget *pages;
    QLineEdit *edPersonnelNumber;
    QLabel *lblRefused;
    QLabel *lblInstruction;
    QLabel *lblResult;
    QLabel *lblStored;
    QLabel *lblTester;
    QPushButton *btnRepeat;
    QPushButton *btnClose;

signals:
    // The screen has closed (every close).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ChannelRow {
        QLabel *name;
        QLabel *reference;
        QLabel *reading;
        QLabel *verdict;
    };
    void build();
    QWidget *buildNumberPage();
    QWidget *buildCheckPage();
    void testerLine(const QString &line);
    void showChannels();
    void finish();
    void showProgress();

    TDesignScaler m_scaler{QSize(DesignWidth, DesignHeight)};
    TVerificationWriter *m_writer;
    TApdComPort *m_comPort;
    TTesterPort *m_port;
    TTouchKeyboard *m_keyboard = nullptr;
    TPictureBox *m_cross = nullptr;
    QVector<ChannelRow> m_rows;
    VerificationSettings m_settings;
    QString m_station;
    QString m_pruefer;
    bool m_portUnusable = false;  // the COM setting names no port
    std::optional<TTesterVerification> m_check;
    std::optional<VerificationRun> m_finished;
    QTimer *m_idle;
};
