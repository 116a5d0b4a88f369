#include "kiosk/uFMain.h"

#include "config/EntranceSettings.h"
#include "config/WelcomeSettings.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "employees/PhotoStore.h"
#include "kiosk/BadgeNotice.h"
#include "kiosk/logic/BadgeMatch.h"
#include "kiosk/logic/MainStatus.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/StationLanguage.h"
#include "platform/StationLog.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/LongPress.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ShapeGestureFilter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

TFMain *FMain = nullptr;

namespace {

const QString kStartDepartment = QStringLiteral("SMD / AOI");

}  // namespace

TFMain::TFMain(QWidget *parent) : QWidget(parent), Timer1(new QTimer(this)), Timer2(new QTimer(this))
{
    setObjectName(QStringLiteral("FMain"));
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Teststation Personenerdung"));
    setStyleSheet(QStringLiteral("TFMain { background-color: black; }"));
    QFont base(QStringLiteral("Segoe UI"));
    base.setPixelSize(19);
    setFont(base);
    resize(DesignWidth, DesignHeight);

    actLade_Mitarbeiter = new QAction(QStringLiteral("actLade_Mitarbeiter"), this);
    actLade_Mitarbeiter->setObjectName(QStringLiteral("actLade_Mitarbeiter"));

    buildHeader();
    buildPages();
    buildDepartmentBar();
    buildAppBar();
    connectControls();

    // In the middle of the screen, over the grid or the welcome page, where a person at the
    // door looks.
    lblBadge = new TBadgeNotice(m_scaler, this);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer1->setInterval(1000);
    Timer2->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });
    connect(Timer2, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer2Timer(); }); });
    Timer2->start();

    // The grid's data arrives from the loader: the bar's departments and the lists here,
    // the photos at the grid itself.
    connect(&m_loader, &TGridLoader::departmentsLoaded, this,
            [this](const QStringList &names, int rowCount) { RunGuarded([&] { departmentsLoaded(names, rowCount); }); });
    connect(&m_loader, &TGridLoader::gridLoaded, this, [this](const QString &department) { RunGuarded([&] { gridLoaded(department); }); });
    connect(&m_loader, &TGridLoader::badgeAnswered, this, [this](quint64 serial, const QList<int> &found, bool fromServer) {
        RunGuarded([&] { badgeAnswered(serial, found, fromServer); });
    });
    connect(&m_loader, &TGridLoader::serverAnswered, this, &TFMain::serverAnswered);
    connect(&m_loader, &TGridLoader::statusChanged, this, [this] { showStatus(); });

    // Keys are previewed by the form before any control sees them; the badge reader's
    // filter, installed after, sees them before the form, at every window.
    qApp->installEventFilter(this);
    m_badgeKeys = new TBadgeKeyFilter(this);
    qApp->installEventFilter(m_badgeKeys);
    connect(m_badgeKeys, &TBadgeKeyFilter::badgeRead, this,
            [this](const QString &number) { RunGuarded([this, number] { BadgeRead(number); }); });
    connect(m_badgeKeys, &TBadgeKeyFilter::badgeTooLong, this, [this] {
        RunGuarded([this] {
            if (!m_measurementOpen && !Dialogs::BoxOpen())
                showBadgeNotice(BadgeMatch{BadgeMatch::Kind::TooLong, 0});
        });
    });

    // Square and curlicue drawn anywhere ask to close; a swipe across the grid pages it.
    auto *gestures = new TShapeGestureFilter(this);
    gestures->Attach(this);
    connect(gestures, &TShapeGestureFilter::gestureEvent, this, [this] { FormGesture(); });
    connect(gestures, &TShapeGestureFilter::shapeRecognized, this, [this](ShapeKind kind) {
        if (kind == ShapeKind::Square || kind == ShapeKind::Curlicue)
            RunGuarded([this] { actCloseExecute(); });
    });
    connect(gestures, &TShapeGestureFilter::horizontalSwipe, this, [this](int direction) {
        if (PageControl1->currentIndex() == 0)
            RunGuarded([this, direction] { direction < 0 ? NextPage() : PreviousPage(); });
    });

    FormCreate();
}

TFMain::~TFMain()
{
    qApp->removeEventFilter(m_badgeKeys);
    qApp->removeEventFilter(this);
}

// What the controls of the form do.
void TFMain::connectControls()
{
    connect(Image2, &TPictureBox::doubleClicked, this, [this] { RunGuarded([this] { Image2DblClick(); }); });
    // Held for three seconds, the banner opens the check of the tester (who may run it is
    // asked there); never while somebody is measured or a box waits.
    connect(new TLongPress(Image2), &TLongPress::longPressed, this, [this] {
        if (m_measurementOpen || Dialogs::BoxOpen())
            return;
        stopForMeasurement();
        emit verificationRequested();
    });
    connect(btnPageBack, &QPushButton::clicked, this, [this] { RunGuarded([this] { PreviousPage(); }); });
    connect(btnPageForward, &QPushButton::clicked, this, [this] { RunGuarded([this] { NextPage(); }); });
    connect(PageControl1, &QStackedWidget::currentChanged, this, [this] { showPageButtons(); });
    connect(panMitarbeiter, &TPhotoGrid::photoTapped, this,
            [this](TPictureBox *sender) { RunGuarded([this, sender] { actMessmodusExecute(sender); }); });
    connect(panMitarbeiter, &TPhotoGrid::noticesChanged, this, [this] { showStatus(); });
    connect(panMitarbeiter, &TPhotoGrid::pageChanged, this, [this] {
        showPageButtons();
        showPageNumber();
    });
    for (int n = 1; n <= TDepartmentTable::ButtonCount; ++n) {
        auto *button = FindControl<QPushButton>(this, QStringLiteral("btnAbteilung%1").arg(n));
        connect(button, &QPushButton::clicked, this, [this, button] { RunGuarded([this, button] { departmentButtonPressed(button); }); });
    }
    connect(Button8, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button8Click(Button8); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button2Click(Button2); }); });
    connect(CloseButton, &TPictureBox::clicked, this, [this] { CloseButtonClick(); });
}

void TFMain::ShowMainWindow()
{
    // Without a window manager a full-screen request keeps the natural size, so the
    // geometry is set to the screen first.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    showFullScreen();
}

// ------------------------------------------------------------------ services

void TFMain::UseServices(TDatabaseWorker *worker, TRoster *roster, TPhotoCache *photos, const Employees::LocalPasses *passes)
{
    m_worker = worker;
    m_loader.UseServices(worker, roster, photos);
    panMitarbeiter->UseServices(roster, photos, passes);
}

void TFMain::VerdictsChanged(const QStringList &statusLines)
{
    noteVerdictStatus(statusLines);
    panMitarbeiter->RefreshFrames();
    showStatus();
}

void TFMain::SetVerdictStatus(const QStringList &statusLines)
{
    noteVerdictStatus(statusLines);
}

// ------------------------------------------------------------------ department bar

void TFMain::Lade_Abteilungen()
{
    m_loader.LoadDepartments();
}

void TFMain::departmentsLoaded(const QStringList &names, int rowCount)
{
    Abteilungen.Load(names);
    // The first entry is read even from an empty result: button 1 then shows nothing.
    const int labelled = names.isEmpty() ? 1 : std::min<int>(int(names.size()), TDepartmentTable::ButtonCount);
    for (int i = 1; i <= labelled; ++i) {
        if (auto *button = FindControl<QPushButton>(this, QStringLiteral("btnAbteilung%1").arg(i)))
            button->setText(Abteilungen.Entry(i));
    }
    iglob_Anzahl_Abteilungen = rowCount;
}

void TFMain::Zeige_Abteilungen()
{
    try {
        for (int n = 1; n <= TDepartmentTable::ButtonCount; ++n) {
            if (auto *button = FindControl<QPushButton>(this, QStringLiteral("btnAbteilung%1").arg(n)))
                button->setText(Abteilungen.ButtonCaption(n));
        }
    } catch (const std::exception &) {
        Dialogs::Queue(Dialogs::Kind::Message, QStringLiteral("sch.."));
    }
}

void TFMain::Button2Click(QObject *)
{
    Abteilungen.PageForward();
    Zeige_Abteilungen();
}

void TFMain::Button8Click(QObject *)
{
    Abteilungen.PageBack();
    Zeige_Abteilungen();
}

void TFMain::departmentButtonPressed(QPushButton *button)
{
    m_actionComponent = button;
    actLade_MitarbeiterExecute(actLade_Mitarbeiter);
    m_actionComponent = nullptr;
}

void TFMain::actLade_MitarbeiterExecute(QObject *Sender)
{
    Timer2->start();
    const bool pressed = Sender == actLade_Mitarbeiter;
    try {
        if (!pressed) {
            sglobAktive_Abteilung = kStartDepartment;  // a start-up call
        } else {
            const QString name = m_actionComponent ? m_actionComponent->objectName() : QString();
            for (int n = 1; n <= TDepartmentTable::ButtonCount; ++n) {
                if (name == QStringLiteral("btnAbteilung%1").arg(n))
                    sglobAktive_Abteilung = Abteilungen.Entry(Abteilungen.Offset() + n);
            }
            PageControl1->setCurrentIndex(0);
        }
    } catch (const Exception &e) {
        Dialogs::Queue(Dialogs::Kind::Message, DescribeException(e));
    }
    panMitarbeiter->FirstPage();  // a new selection always starts on its first page
    Leere_MA_Plaetze();
    // What the server last listed shows at once, also while it is away; the load follows.
    panMitarbeiter->ShowDepartment(sglobAktive_Abteilung);
    requestGrid(pressed);
    iTimer_PageWechsel = iWechselzeit;
}

// ------------------------------------------------------------------ photo grid

void TFMain::Leere_MA_Plaetze()
{
    panMitarbeiter->Clear();
}

// The department is always the active one; the argument is kept for the callers.
void TFMain::Lade_MA_Abteilung(const QString &)
{
    requestGrid(false);
}

void TFMain::requestGrid(bool userAction)
{
    m_loader.LoadGrid(sglobAktive_Abteilung, userAction);
}

void TFMain::gridLoaded(const QString &department)
{
    if (department == sglobAktive_Abteilung)
        panMitarbeiter->ShowDepartment(department);
}

void TFMain::stopForMeasurement()
{
    Timer1->stop();
    iTimer_PageWechsel = iWechselzeit;
    Timer2->stop();
    m_measurementOpen = true;
}

void TFMain::MeasurementClosed()
{
    m_measurementOpen = false;
    Timer1->start();
    Timer2->start();
    iRefresh = 0;
}

void TFMain::actMessmodusExecute(QObject *Sender)
{
    stopForMeasurement();
    if (auto *image = qobject_cast<TPictureBox *>(Sender))
        emit measurementRequested(image->Tag);
}

// ------------------------------------------------------------------ entrance

void TFMain::applySettings(const EntranceSettings &entrance, const GridSettings &grid, const LanguageSettings &language,
                           const QStringList &otherProblems)
{
    // The screens speak the site's language from now on (a person's while measured).
    StationLanguage::SetSite(language.Station);
    m_badgeReaderOn = entrance.Ausweisleser;
    m_badgeKeys->SetEnabled(m_badgeReaderOn);
    panMitarbeiter->SetValidity(ValidityRules::From(entrance.Gueltigkeit));
    // The reload comes every fifth tick.
    Timer1->setInterval(std::max(1, grid.AktualisierungMs / 5));
    m_settingsProblems.clear();
    for (const QString &problem : entrance.Problems + grid.Problems + language.Problems + otherProblems) {
        StationLog::Write(QStringLiteral("Einstellungen.ini: %1").arg(problem));
        m_settingsProblems << QStringLiteral("Einstellungen.ini: %1").arg(problem);
    }
    showStatus();
}

void TFMain::applyWelcome(const WelcomeSettings &welcome)
{
    m_welcome->setText(welcome.Text);
    m_logo = QImage();
    if (!welcome.Logo.isEmpty()) {
        QImageReader reader(welcome.Logo);
        reader.setAutoTransform(true);
        // A drawing is rendered as large as the logo's place can ever be.
        if (reader.format() == "svg")
            reader.setScaledSize(reader.size().scaled(QSize(2000, 272), Qt::KeepAspectRatio));
        m_logo = reader.read();
        if (m_logo.isNull())
            m_settingsProblems << QStringLiteral("Einstellungen.ini: [Willkommen] Logo: %1").arg(reader.errorString());
    }
    for (const QString &problem : welcome.Problems) {
        StationLog::Write(QStringLiteral("Einstellungen.ini: %1").arg(problem));
        m_settingsProblems << QStringLiteral("Einstellungen.ini: %1").arg(problem);
    }
    lblLogo->setVisible(!m_logo.isNull());
    fitWelcome();
    showStatus();
}

QString TFMain::WelcomeText() const
{
    return m_welcome->text();
}

void TFMain::BadgeRead(const QString &Nummer)
{
    // Someone is being measured, or a box waits for an answer: the badge is not for now
    // (and never typed into a field: the reader's keys were held back).
    if (m_measurementOpen || Dialogs::BoxOpen()) {
        StationLog::Write(QStringLiteral("Ausweis gelesen, während eine Messung oder Meldung offen war; nicht berücksichtigt."));
        // The check of the tester may take it as the personnel number of who runs it.
        if (m_measurementOpen && !Dialogs::BoxOpen())
            emit badgeWhileBusy(Nummer);
        return;
    }
    m_loader.FindBadge(++m_badgeSerial, Nummer);
}

void TFMain::badgeAnswered(quint64 serial, const QList<int> &found, bool fromServer)
{
    // A later badge, a tap or a box came first.
    if (serial != m_badgeSerial || m_measurementOpen || Dialogs::BoxOpen())
        return;
    const BadgeMatch match = BadgeMatch::Of(found, fromServer);
    if (match.kind != BadgeMatch::Kind::Employee) {
        showBadgeNotice(match);
        return;
    }
    lblBadge->hide();
    // As a tap on the photo, unless the person's pass opens the door.
    stopForMeasurement();
    emit badgeAccepted(match.id);
}

void TFMain::DoorOpenedOnPass(const QString &Notice)
{
    lblBadge->ShowDoorOpen(Notice);
    MeasurementClosed();
    iTimer_PageWechsel = iWechselzeit;  // somebody is at the station
}

void TFMain::showBadgeNotice(const BadgeMatch &match)
{
    lblBadge->Show(match);
    iTimer_PageWechsel = iWechselzeit;  // somebody is at the station
}

// What the status line says about the verdicts goes to the log as well, whenever it
// changes: what the screen counted can be read afterwards.
void TFMain::noteVerdictStatus(const QStringList &lines)
{
    if (lines == m_verdictStatus)
        return;
    m_verdictStatus = lines;
    StationLog::Write(QStringLiteral("Statuszeile, Messungen: %1")
                          .arg(lines.isEmpty() ? QStringLiteral("nichts offen") : lines.join(QStringLiteral(" | "))));
}

void TFMain::SetDoorMessage(const QString &Text)
{
    if (m_doorNotice == Text)
        return;
    m_doorNotice = Text;
    showStatus();
}

void TFMain::showPageButtons()
{
    const bool paged = panMitarbeiter->Pages().PageCount() > 1 && PageControl1->currentIndex() == 0;
    btnPageBack->setVisible(paged);
    btnPageForward->setVisible(paged);
    lblPage->setVisible(paged);
}

void TFMain::NextPage()
{
    panMitarbeiter->NextPage();
    iTimer_PageWechsel = iWechselzeit;
}

void TFMain::PreviousPage()
{
    panMitarbeiter->PreviousPage();
    iTimer_PageWechsel = iWechselzeit;
}

QString TFMain::StatusText() const
{
    return lblStatus->text();
}

void TFMain::showStatus()
{
    const QString text = MainStatusText(
        MainStatus{m_loader.Stalled(), &m_loader.Outage(), panMitarbeiter->Notices(), m_settingsProblems, m_doorNotice, m_verdictStatus},
        Clock::MonotonicMs());
    if (lblStatus->text() == text)
        return;
    lblStatus->setText(text);
    // Never clipped: the font shrinks until the text fits the area beside the banner.
    QFont font = lblStatus->font();
    font.setPixelSize(std::max(1, qRound(15 * m_scaler.Scale())));
    const QRect area(QPoint(), lblStatus->size());
    while (font.pixelSize() > 7 && QFontMetrics(font).boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft, text).height() > area.height())
        font.setPixelSize(font.pixelSize() - 1);
    lblStatus->setFont(font);
}

// ------------------------------------------------------------------ lifecycle

void TFMain::FormCreate()
{
    iWechselzeit = 30;
    iTimer_PageWechsel = 30;
    bSperre_MA_autoladen = false;
    Timer1->start();
    iRefresh = 0;
    bStart = true;
    PageControl1->setCurrentIndex(0);
}

void TFMain::FormShow()
{
    // The settings are read here, with their messages; connecting is the worker's job.
    QString problem;
    const bool ready = FDM->PrepareConnection(&problem);
    applySettings(FDM->Entrance, FDM->Grid, FDM->Sprache, FDM->DbTls.Problems);
    applyWelcome(FDM->Willkommen);
    // Settings that could not be read have had their box; a second one would say less.
    m_loader.SetLoginRefusedShown(!ready);
    if (!problem.isEmpty())
        Dialogs::Queue(Dialogs::Kind::Message, QStringLiteral("Fehler beim verbinden mit der Datenbank!\r\n\r\n") + problem);
    m_worker->SetSettings(WorkerSettingsOf(*FDM->MyCon));
    // What the journal kept from before the start goes in as soon as the server answers.
    emit connectionConfigured();
    if (bStart) {
        sglobAktive_Abteilung = kStartDepartment;
        actLade_MitarbeiterExecute(this);
    }
    Lade_Abteilungen();
    // While the worker connects and lists, the photos kept from the last run are looked up.
    m_loader.UsePhotoStore(TPhotoStore::DefaultFolder(), FDM->Grid.PhotoStoreBytes());
}

void TFMain::Timer1Timer()
{
    // A box keeps the kiosk as it is; the reloads go on once it is closed.
    if (Dialogs::BoxOpen())
        return;
    if (bStart) {
        bStart = false;
        actLade_MitarbeiterExecute(FindControl(this, QStringLiteral("btnAbteilung1")));
    }
    ++iRefresh;
    if (iRefresh >= 5) {
        iRefresh = 0;
        Lade_MA_Abteilung(QString());
    }
    const int hour = Clock::Now().time().hour();
    if (hour == 1 && !bSperre_MA_autoladen) {
        Lade_MA_Abteilung(QString());
        bSperre_MA_autoladen = true;
    }
    if (hour > 2)
        bSperre_MA_autoladen = false;
    if (m_loader.Outage().IsDown())
        showStatus();  // the countdown to the next try
}

void TFMain::Timer2Timer()
{
    // The countdown stands still while a box is open.
    if (Dialogs::BoxOpen())
        return;
    --iTimer_PageWechsel;
    if (iTimer_PageWechsel > 0)
        return;
    PageControl1->setCurrentIndex(1);
    iTimer_PageWechsel = iWechselzeit;
    Timer2->stop();
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void TFMain::Image2DblClick()
{
    if (PageControl1->currentIndex() != 0)
        return;
    iTimer_PageWechsel = iWechselzeit;
    const int count = PageControl1->count();
    PageControl1->setCurrentIndex((PageControl1->currentIndex() - 1 + count) % count);
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void TFMain::actCloseExecute()
{
    Timer1->stop();
    if (Dialogs::AskYesNo(QStringLiteral("Wollen Sie das Programm wirklich beenden?")))
        close();
    else
        Timer1->start();
}

void TFMain::CloseButtonClick()
{
    QCoreApplication::quit();
}

void TFMain::AppBar_Anpassen()
{
    m_scaler.Move(AppBar, QRect(0, DesignHeight - 75, DesignWidth, 75));
}

void TFMain::AppBar_Zeigen(int AModus)
{
    if (AModus == -1) {
        AppBar->setVisible(AppBar->isHidden());
        if (!AppBar->isHidden())
            AppBar->raise();
    } else if (AModus == 0) {
        AppBar->hide();
    } else {
        AppBar->show();
        AppBar->raise();
    }
}

void TFMain::FormResize()
{
    AppBar_Anpassen();
    m_scaler.Apply(this);
    fitWelcome();
}

void TFMain::fitWelcome()
{
    // The welcome text is designed for Segoe UI; a wider fallback font, or a longer
    // greeting of the site, must still fit.
    QFont font = m_welcome->font();
    font.setPixelSize(std::max(12, m_scaler.Scaled(96)));
    while (font.pixelSize() > 12 && QFontMetrics(font).horizontalAdvance(m_welcome->text()) > m_welcome->width())
        font.setPixelSize(font.pixelSize() - 2);
    m_welcome->setFont(font);
    if (!m_logo.isNull() && !lblLogo->size().isEmpty())
        lblLogo->setPixmap(QPixmap::fromImage(m_logo.scaled(lblLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFMain::FormKeyDown(int Key)
{
    if (Key == Qt::Key_Escape)
        AppBar_Zeigen(-1);
    else
        AppBar_Zeigen(0);
}

void TFMain::FormGesture()
{
    AppBar_Zeigen(0);
}

void TFMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        StationLog::Write(QStringLiteral("Hauptbildschirm gezeichnet."));
    }
}

void TFMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Runs once the window is up, like the original show handler.
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { FormShow(); }); });
}

void TFMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    QCoreApplication::quit();  // closing the main window ends the station
}

bool TFMain::eventFilter(QObject *watched, QEvent *event)
{
    // The form previews every key of its window once, before the focused control.
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *focused = QApplication::focusWidget();
        QWidget *receiver = focused && focused->window() == this ? focused : this;
        if (widget == receiver && widget->window() == this) {
            RunGuarded([this, event] { FormKeyDown(static_cast<QKeyEvent *>(event)->key()); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFMain::showPageNumber()
{
    const TGridPages &pages = panMitarbeiter->Pages();
    lblPage->setText(tr("Seite %1 / %2").arg(pages.Page() + 1).arg(pages.PageCount()));
}

void TFMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The screens speak the site's language, or a measured person's.
    if (event->type() == QEvent::LanguageChange)
        showPageNumber();
}
