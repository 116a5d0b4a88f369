#pragma once
// The measurement screen: one opening is one measurement of one person. It shows who is
// tested and how to use the tester, opens the tester's port, shows each reading and the
// verdict as the lines arrive, has every verdict stored, and closes itself a few seconds
// after the verdict. A guest first types a name on the on-screen keyboard.

#include "employees/EmployeeRow.h"
#include "measurement/logic/MeasuredPerson.h"
#include "measurement/logic/TesterProtocol.h"
#include "platform/widgets/DesignScaler.h"
#include "tester/TesterPort.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TShapeGestureFilter;
class TApdComPort;
class TDatabaseWorker;
class TPhotoCache;
class TPictureBox;
class TRoster;
class TTouchKeyboard;
class TVerdictWriter;

class TFMessung : public QWidget {
    Q_OBJECT
public:
    explicit TFMessung(QWidget *parent = nullptr);
    ~TFMessung() override;

    static constexpr int DesignWidth = 1920;
    static constexpr int DesignHeight = 1100;

    // The objects the screen works with: the database worker, the employees as the
    // main screen last loaded them, their photos, and the writer of the verdicts.
    void UseServices(TDatabaseWorker *worker, TRoster *roster, TPhotoCache *photos, TVerdictWriter *verdicts);

    // Begins a measurement for this employee and shows the screen; returns at once.
    // Name, login and photo come from the main screen's last load, so the measurement
    // begins also while the server is away; the server's answer confirms them.
    // Virtual so that tests of the main screen can watch the hand-over.
    virtual void Start(int Mitarbeiter_ID);

    // Opens the tester's port; a failure shows the overlay, unless the port was open
    // earlier in this measurement (a lost line is told by the line on the screen).
    void Port_oeffnen();
    void actResetExecute();
    void actCloseExecute();
    void Timer1Timer();
    // The check of a screen left alone, every five seconds: closes it after two minutes
    // without a line, a key or a tap.
    void IdleCheck();
    // The port rule of every repaint: closed while a guest has not confirmed a name;
    // otherwise a port that is not open is tried again (at most once a second), and a
    // failure shows the overlay again as Port_oeffnen does.
    void PortRule();
    // A guest taps the button of a language on the name entry: the screen and the keyboard
    // speak it until the measurement ends.
    void ChooseGuestLanguage(const QString &language);
    // Returns true when the key was taken (the edit must not see it).
    bool edNameKeyDown(int &Key);
    void edNameKeyUp(int Key);

    // After a pass the person may change their PIN (the site asks for one): the button is
    // offered until the screen closes, which waits a little longer for it. A tap holds the
    // close until PinChangeDone.
    static constexpr int PinOfferMs = 6000;
    void OfferPinChange();
    // text: how the change ended, shown at the foot of the screen (empty: cancelled).
    void PinChangeDone(const QString &text);

    // Writes verdicts that the journal still holds; the main screen calls it after
    // a grid reload reached the server.
    void ReplayJournal();

    // Controls, named as on the form.
    QWidget *Panel1;      // the banner along the top
    TPictureBox *Image2;  // the banner's picture
    TPictureBox *Image4;  // the red cross at the banner's right that ends the measurement
    TPictureBox *imgMitarbeiter;
    QLabel *lblName;
    TPictureBox *imgSchuh_L_grau, *imgSchuh_L_schlecht, *imgSchuh_L_Gut;
    TPictureBox *imgSchuh_R_grau, *imgSchuh_R_schlecht, *imgSchuh_R_gut;
    TPictureBox *imgArmband_schlecht, *imgArmband_gut;
    TPictureBox *imgSchlecht, *imgGut;
    QPlainTextEdit *memFehler;
    QLabel *lblSchuh_L, *lblSchuh_R, *lblArmband;
    TPictureBox *imgMessgeraet;
    TPictureBox *imgPfeil;
    QLabel *lblHinweis_1, *lblHinweis_1a, *lblHinweis_1b;
    QWidget *panTastatur;
    QLabel *lblHinweis1, *lblHinweis2, *lblHinweis3;
    QLabel *Label1;  // "Name und Vorname" above a guest's name entry
    QLineEdit *edName;
    TTouchKeyboard *TouchKeyboard1;
    QList<QPushButton *> btnLanguage;  // the guest's choice of language, one per language
    QLabel *lblNotice;                 // what the station must tell beyond the verdict
    QLabel *lblTester;                 // shown while the tester's line is not connected
    QPushButton *btnPinAendern;        // offered after a pass where the site asks for a PIN
    QImage imglWorstCase[3];
    TApdComPort *ApdComPort1;
    QTimer *Timer1;  // the close timer: the tester's lines set and start it; it ends the screen after the result

    // The port through the measurement: open, failed, lost and back; the lines it delivers.
    TTesterPort &TesterPort() const { return *m_port; }
    // The values of the measurement.
    const TesterMeasurement &Measurement() const { return m_protocol.Measurement(); }
    bool MeasurementOpen() const { return m_open; }
    // Who is measured, and whether anything may be stored under them.
    const TMeasuredPerson &PersonCheck() const { return m_personCheck; }
    // A guest has confirmed a name with Enter (an employee from the start).
    bool NameConfirmed() const { return m_nameConfirmed; }
    // Verdicts that the database refused for good, waiting for an administrator.
    int SetAsideVerdicts();
    // The person measured; empty while none is known.
    const std::optional<EmployeeRow> &Person() const { return m_personCheck.Person(); }

signals:
    // A pass has been recorded for this employee (the door opens on it).
    void passRecorded(int mitarbeiterId);
    // The error overlay is to show these texts (Text1, Text2, Errorcode).
    void overlayRequested(const QString &Text1, const QString &Text2, const QString &Errorcode);
    // The screen has just come up: an overlay shown for it must not lie behind it.
    void shownInFront();
    // End of a measurement: the main screen is to reload its grid before this closes.
    void gridReloadRequested();
    // The screen has closed (every close).
    void closed();
    // The person tapped "PIN ändern" after their pass.
    void pinChangeRequested(int mitarbeiterId);

public slots:
    // Tries the tester's port again now (the overlay was closed, uncovering the screen),
    // as the repaint does.
    void RetryPort();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Made and placed as on the form (MessungControls.cpp).
    void build();
    void buildKeyboardPanel();
    void buildLanguageButtons();
    // The fixed texts in the language spoken now.
    void retranslate();
    void speakTo(const std::optional<EmployeeRow> &person);
    void showGuestLanguage();
    // A whole line of the tester, as the port delivers it.
    void testerLine(const QString &line);
    void applyEffects(const TesterLineEffects &effects);
    void resetDisplay();
    void setMemo(const QStringList &lines);
    void Speichere_Messung();
    void showPerson();
    void personLoaded(quint64 serial, bool answered, const std::optional<EmployeeRow> &row);
    void showIdentityProblem();
    void portReadyChanged();
    void verdictOutcome(const QString &identity, int outcome);
    void showPortFailure();
    void showTesterLine();
    void showInstructions(bool visible);

    TDesignScaler m_scaler{QSize(DesignWidth, DesignHeight)};
    TTesterProtocol m_protocol;
    TDatabaseWorker *m_worker = nullptr;
    TRoster *m_roster = nullptr;
    TPhotoCache *m_photos = nullptr;
    TVerdictWriter *m_verdicts = nullptr;
    TTesterPort *m_port = nullptr;
    TMeasuredPerson m_personCheck;  // who is measured (from the last load or the server)
    QString m_verdictIdentity;      // the last verdict of this measurement
    bool m_verdictSettled = true;   // its outcome is known (written, set aside, lost)
    bool m_verdictHeld = false;     // the journal could not take it: held in memory
    QTimer *m_noticeDelay = nullptr;
    QStringList m_memo;
    TShapeGestureFilter *m_gestures;
    bool m_open = false;        // a measurement is running (Start .. close)
    qint64 m_idleSinceMs = -1;  // Clock::MonotonicMs() of the last line, key or start
    QTimer *m_idleCheck = nullptr;
    bool m_inPortRule = false;
    bool m_nameConfirmed = false;      // the port may open (a guest: after Enter)
    QString m_confirmedName;           // a guest's name as Enter froze it
    QTimer *m_problemClose = nullptr;  // ends a measurement that may store nothing
    bool m_pinChangeOffered = false;
};

extern TFMessung *FMessung;
