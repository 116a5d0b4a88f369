#pragma once
// The station's main window: the department bar along the bottom, the photo grid of the
// active department, the welcome page after 30 idle seconds, the hidden app bar with
// its close button, and the two one-second timers that keep the grid current.

#include "kiosk/PhotoGrid.h"
#include "kiosk/logic/BadgeKeyFilter.h"
#include "kiosk/logic/DepartmentTable.h"
#include "kiosk/logic/GridLoader.h"
#include "platform/widgets/DesignScaler.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QKeyEvent;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class TBadgeNotice;
class TDatabaseWorker;
class TPhotoCache;
class TPictureBox;
class TRoster;
namespace Employees {
class LocalPasses;
}
struct BadgeMatch;
struct EntranceSettings;
struct GridSettings;
struct LanguageSettings;
struct WelcomeSettings;

class TFMain : public QWidget {
    Q_OBJECT
public:
    explicit TFMain(QWidget *parent = nullptr);
    ~TFMain() override;

    static constexpr int DesignWidth = 1920;
    static constexpr int DesignHeight = 1093;
    static constexpr int SlotCount = TPhotoGrid::SlotCount;

    // Shows the window borderless over the whole screen.
    void ShowMainWindow();

    // The objects the screen works with: the database worker that runs every statement,
    // the employees as last loaded, their photos, and the passes known before the
    // database lists them.
    void UseServices(TDatabaseWorker *worker, TRoster *roster, TPhotoCache *photos, const Employees::LocalPasses *passes);

    // Department bar
    void Lade_Abteilungen();
    void Zeige_Abteilungen();
    void Button2Click(QObject *Sender);
    void Button8Click(QObject *Sender);
    void actLade_MitarbeiterExecute(QObject *Sender);

    // Photo grid
    void Lade_MA_Abteilung(const QString &AAbteilung);
    void Leere_MA_Plaetze();
    void actMessmodusExecute(QObject *Sender);
    void NextPage();
    void PreviousPage();

    // Entrance: a badge number read at this screen opens that employee's measurement
    // (with Ausweisleser=J); the door's state for the status line (empty: all well).
    void BadgeRead(const QString &Nummer);
    void SetDoorMessage(const QString &Text);

    // Lifecycle
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormKeyDown(int Key);
    void FormGesture();
    void Image2DblClick();
    void Timer1Timer();
    void Timer2Timer();
    void actCloseExecute();
    void CloseButtonClick();
    void AppBar_Anpassen();
    void AppBar_Zeigen(int AModus);

    // The form's fields and controls, by the names the station has always used.
    TDepartmentTable Abteilungen;
    int iglob_Anzahl_Abteilungen = 0;
    QString sglobAktive_Abteilung;
    bool bStart = false;
    int iRefresh = 0;
    bool bSperre_MA_autoladen = false;
    int iWechselzeit = 30;
    int iTimer_PageWechsel = 30;
    int iglobZaehler_Abteilung() const { return Abteilungen.Offset(); }

    QTimer *Timer1;  // every second: the first load, the grid's reload every fifth tick, the nightly reload
    QTimer *Timer2;  // every second: the countdown from the grid to the welcome page
    QAction *actLade_Mitarbeiter;
    QWidget *Panel1;               // the banner along the top, with the status line and the page arrows
    TPictureBox *Image2;           // the banner's picture: a double tap shows the welcome page, held 3 s the tester check
    QStackedWidget *PageControl1;  // the two pages: the photo grid and the welcome page
    QWidget *TabSheet1;            // the page of the photo grid
    QWidget *TabSheet2;            // the welcome page (greeting, logo, ESD symbol)
    TPhotoGrid *panMitarbeiter;    // the photo grid
    QWidget *Panel2;               // the department bar along the bottom
    QPushButton *Button8;          // "<<" at the bar's left: the previous departments
    QPushButton *Button2;          // ">>" at the bar's right: the next departments
    QWidget *AppBar;
    TPictureBox *CloseButton;
    QImage imglWorstCase[3];

    // The welcome page's greeting (the settings may change it).
    QString WelcomeText() const;
    // What the status line beside the banner says (empty while all is well).
    QString StatusText() const;
    const TGridPages &GridPages() const { return panMitarbeiter->Pages(); }
    const TOutageMonitor &Outage() const { return m_loader.Outage(); }
    // True while a load of the grid waits for the server.
    bool GridLoading() const { return m_loader.GridLoading(); }
    // True while photos of the grid are on their way (from the store or the server).
    bool PhotosLoading() const { return m_loader.PhotosInFlight(); }
    // The grid's loader (tests and the benchmarks look at its photo store).
    TGridLoader &Loader() { return m_loader; }
    const ValidityRules &Gueltigkeit() const { return panMitarbeiter->Validity(); }
    bool BadgeReaderOn() const { return m_badgeReaderOn; }

signals:
    // A photo was tapped or a badge read: the measurement of this employee begins.
    void measurementRequested(int Mitarbeiter_ID);
    // The server has just answered a load: what waits to be written may go in now.
    void serverAnswered();
    // The worker has its connection settings (start-up): what waits may be tried.
    void connectionConfigured();
    // The banner was held for a long press: somebody wants to check the tester.
    void verificationRequested();
    // A badge was read while a measurement or the check of the tester was open (the
    // main screen takes no badge then).
    void badgeWhileBusy(const QString &Nummer);

public slots:
    // The measurement screen has closed: the timers run again, the refresh counts anew.
    // The check of the tester ends the same way.
    void MeasurementClosed();
    // The verdicts on their way changed: the frames follow the passes, the status line
    // tells statusLines (verdicts that wait for somebody).
    void VerdictsChanged(const QStringList &statusLines);
    // The status line's part about the verdicts, without redrawing the frames.
    void SetVerdictStatus(const QStringList &statusLines);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showPageNumber();
    // Made and placed as on the form (FMainControls.cpp); connectControls says what they do.
    void buildHeader();
    void buildPages();
    void buildDepartmentBar();
    void buildAppBar();
    void connectControls();

    void departmentButtonPressed(QPushButton *button);
    void requestGrid(bool userAction);
    void gridLoaded(const QString &department);
    void departmentsLoaded(const QStringList &names, int rowCount);
    void showStatus();
    void noteVerdictStatus(const QStringList &lines);
    void showPageButtons();
    void stopForMeasurement();
    void applySettings(const EntranceSettings &entrance, const GridSettings &grid, const LanguageSettings &language,
                       const QStringList &otherProblems);
    void applyWelcome(const WelcomeSettings &welcome);
    void fitWelcome();
    void badgeAnswered(quint64 serial, const QList<int> &found, bool fromServer);
    void showBadgeNotice(const BadgeMatch &match);

    // Controls of our own, beside those of the form.
    QLabel *lblStatus;  // what the station has to tell about the database, left of the banner
    QPushButton *btnPageBack;
    QLabel *lblPage;
    QPushButton *btnPageForward;
    TBadgeNotice *lblBadge;  // the notice after a badge that opens no measurement
    QLabel *lblLogo;         // the site's logo on the welcome page (settings)
    QImage m_logo;

    TDesignScaler m_scaler{QSize(DesignWidth, DesignHeight)};
    QLabel *m_welcome = nullptr;
    TDatabaseWorker *m_worker = nullptr;
    TGridLoader m_loader;                  // the grid's database jobs
    QObject *m_actionComponent = nullptr;  // the button that fired the shared action
    bool m_shown = false;
    bool m_measurementOpen = false;  // from a tap or badge until the measurement screen closes
    bool m_painted = false;          // the first paint is in the log
    QStringList m_verdictStatus;     // verdicts held, refused or damaged, waiting for somebody
    bool m_badgeReaderOn = false;
    TBadgeKeyFilter *m_badgeKeys = nullptr;  // the reader, at every window of the station
    quint64 m_badgeSerial = 0;               // tells the answer to the latest badge from older ones
    QStringList m_settingsProblems;          // entrance settings that could not be used
    QString m_doorNotice;
};

extern TFMain *FMain;
