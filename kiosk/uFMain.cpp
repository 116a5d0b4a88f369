#include "kiosk/uFMain.h"

#include "config/EntranceSettings.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "kiosk/logic/BadgeMatch.h"
#include "kiosk/logic/FrameColour.h"
#include "kiosk/logic/MainStatus.h"
#include "employees/PhotoCache.h"
#include "employees/PhotoStore.h"
#include "employees/LocalPasses.h"
#include "employees/Roster.h"
#include "platform/widgets/Application.h"
#include "platform/Clock.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/LongPress.h"
#include "platform/widgets/ShapeGestureFilter.h"
#include "platform/widgets/WrappingButton.h"
#include "platform/StationLog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

TFMain *FMain = nullptr;

namespace {

const QString kStartDepartment = QStringLiteral("SMD / AOI");
// A badge notice stays this long: long enough to read two lines at the door.
constexpr int kBadgeNoticeMs = 5000;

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

    // Over the middle of the grid or the welcome page, where a person at the door looks.
    lblBadge = new QLabel(this);
    lblBadge->setObjectName(QStringLiteral("lblBadge"));
    lblBadge->setAlignment(Qt::AlignCenter);
    lblBadge->setWordWrap(true);
    lblBadge->setTextFormat(Qt::RichText);
    lblBadge->setStyleSheet(
        QStringLiteral("background-color: rgba(16, 16, 16, 235); color: #ffd23f; border: 4px solid #ffd23f; border-radius: 14px;"));
    m_scaler.Place(lblBadge, QRect(360, 390, 1200, 240), 34);
    lblBadge->hide();
    m_badgeNoticeTimer = new QTimer(this);
    m_badgeNoticeTimer->setSingleShot(true);
    m_badgeNoticeTimer->setInterval(kBadgeNoticeMs);
    connect(m_badgeNoticeTimer, &QTimer::timeout, lblBadge, &QWidget::hide);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer1->setInterval(1000);
    Timer2->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });
    connect(Timer2, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer2Timer(); }); });
    Timer2->start();

    // The grid's data arrives from the loader; the screen shows it.
    connect(&m_loader, &TGridLoader::departmentsLoaded, this,
            [this](const QStringList &names, int rowCount) { RunGuarded([&] { departmentsLoaded(names, rowCount); }); });
    connect(&m_loader, &TGridLoader::gridLoaded, this, [this](const QString &department) { RunGuarded([&] { gridLoaded(department); }); });
    connect(&m_loader, &TGridLoader::photosFetched, this, [this] { RunGuarded([this] { photosFetched(); }); });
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
    for (int n = 1; n <= SlotCount; ++n) {
        connect(FindControl<TPictureBox>(this, QStringLiteral("imgMitarbeiter%1").arg(n)), &TPictureBox::clicked, this,
                [this](TPictureBox *sender) { RunGuarded([this, sender] { actMessmodusExecute(sender); }); });
    }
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
    m_roster = roster;
    m_photos = photos;
    m_passes = passes;
    m_loader.UseServices(worker, roster, photos);
}

void TFMain::VerdictsChanged(const QStringList &statusLines)
{
    noteVerdictStatus(statusLines);
    refreshFrames();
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
    m_pages.Reset();  // a new selection always starts on its first page
    Leere_MA_Plaetze();
    // What the server last listed shows at once, also while it is away; the load follows.
    showDepartment(sglobAktive_Abteilung);
    requestGrid(pressed);
    iTimer_PageWechsel = iWechselzeit;
}

// ------------------------------------------------------------------ photo grid

void TFMain::Leere_MA_Plaetze()
{
    for (int n = 1; n <= SlotCount; ++n)
        emptySlot(n);
}

void TFMain::emptySlot(int n)
{
    if (auto *label = FindControl<QLabel>(this, QStringLiteral("lblUser%1").arg(n))) {
        label->setText(QString());
        label->hide();
    }
    if (auto *image = FindControl<TPictureBox>(this, QStringLiteral("imgMitarbeiter%1").arg(n))) {
        image->Tag = 0;
        image->hide();
    }
    if (auto *panel = FindControl(this, QStringLiteral("panUser%1").arg(n)))
        panel->hide();
    if (auto *waiting = FindControl(this, QStringLiteral("lblWartet%1").arg(n)))
        waiting->hide();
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
        showDepartment(department);
}

void TFMain::showDepartment(const QString &department)
{
    m_rows.clear();
    // The status tells what the last load of the department on screen found, all its
    // pages, nothing of an earlier department.
    m_notices.clear();
    QStringList ids;
    for (const EmployeeRow &row : m_roster ? m_roster->Department(department) : QList<EmployeeRow>()) {
        m_rows << row;
        ids << QString::number(row.Id);
        if (!row.FoundOnce())
            m_notices << QStringLiteral("Mitarbeiter %1 ist nicht eindeutig in der Datenbank zu finden.").arg(row.Id);
    }
    showStatus();
    if (m_roster && !m_roster->HasDepartment(department))
        return;  // nothing known yet: the slots stay as they are until the load answers
    m_pages.SetEmployees(ids);
    fillGrid();
}

void TFMain::fillGrid()
{
    const QStringList visible = m_pages.Visible();
    const int first = m_pages.Page() * TGridPages::SlotCount;
    for (int n = 1; n <= SlotCount; ++n) {
        if (n <= visible.size())
            fillSlot(m_rows.at(first + n - 1), n);
        else
            emptySlot(n);  // nobody may stay on a slot after leaving the department
    }
    showPageButtons();
    lblPage->setText(QStringLiteral("Seite %1 / %2").arg(m_pages.Page() + 1).arg(m_pages.PageCount()));
    fetchVisiblePhotos();
    noteGridComplete();
}

QSize TFMain::photoPixelSize() const
{
    const double ratio = devicePixelRatioF();
    return QSize(qRound(180 * m_scaler.Scale() * ratio), qRound(225 * m_scaler.Scale() * ratio));
}

void TFMain::fillSlot(const EmployeeRow &row, int APlatz)
{
    auto *label = FindControl<QLabel>(this, QStringLiteral("lblUser%1").arg(APlatz));
    auto *image = FindControl<TPictureBox>(this, QStringLiteral("imgMitarbeiter%1").arg(APlatz));
    QWidget *panel = FindControl(this, QStringLiteral("panUser%1").arg(APlatz));
    auto *waiting = FindControl<QLabel>(this, QStringLiteral("lblWartet%1").arg(APlatz));
    if (!label || !image || !panel || !waiting)
        return;
    if (!row.FoundOnce()) {
        // Never show somebody else's name or photo under this id.
        emptySlot(APlatz);
        return;
    }
    const bool samePerson = image->Tag == row.Id;
    label->setText(row.Caption());
    label->show();
    image->Tag = row.Id;
    image->show();
    panel->show();

    // Green also for a pass that the station knows and the server does not show yet.
    const QDateTime now = Clock::Now();
    const QDateTime localPass = m_passes ? m_passes->LatestPass(row.Id) : QDateTime();
    const bool tested = m_validity.Valid(row.DatumEsdMessung, now) || m_validity.Valid(localPass, now);
    const QColor colour = FrameColour(tested);
    if (panel->property("colour").value<QColor>() != colour)
        paintBackground(panel, colour);
    waiting->setVisible(m_passes && m_passes->Waiting(row.Id));
    waiting->raise();

    if (!samePerson)
        image->SetPicture(imglWorstCase[2]);  // never another person's photo, until this one's is there
    showSlotPhoto(row, APlatz);
}

void TFMain::showSlotPhoto(const EmployeeRow &row, int APlatz)
{
    auto *image = FindControl<TPictureBox>(this, QStringLiteral("imgMitarbeiter%1").arg(APlatz));
    if (!image)
        return;
    if (!row.HasPhoto) {
        image->SetPicture(imglWorstCase[2]);
        return;
    }
    const TPhotoCache::Entry *kept = m_photos ? m_photos->Find(row.Id) : nullptr;
    // A photo that could not be decoded leaves the slot as it is: this person's earlier
    // photo, or the placeholder that came up when the slot changed person.
    if (!kept || kept->Image.isNull())
        return;
    if (image->Picture().cacheKey() != kept->Image.cacheKey())
        image->SetPicture(kept->Image);
}

void TFMain::fetchVisiblePhotos()
{
    m_loader.FetchPhotos(visibleRows(), photoPixelSize());
}

QList<EmployeeRow> TFMain::visibleRows() const
{
    return m_rows.mid(m_pages.Page() * TGridPages::SlotCount, m_pages.Visible().size());
}

void TFMain::photosFetched()
{
    const QList<EmployeeRow> visible = visibleRows();
    for (int n = 1; n <= visible.size(); ++n) {
        if (visible.at(n - 1).FoundOnce())
            showSlotPhoto(visible.at(n - 1), n);
    }
    noteGridComplete();
}

// The first time every slot of the page shows its own photo (the log tells how long
// the start took).
void TFMain::noteGridComplete()
{
    if (m_gridCompleteNoted || m_rows.isEmpty() || m_loader.PhotosInFlight())
        return;
    const int first = m_pages.Page() * TGridPages::SlotCount;
    for (int i = 0; i < m_pages.Visible().size(); ++i) {
        const EmployeeRow &row = m_rows.at(first + i);
        if (row.FoundOnce() && row.HasPhoto && !m_photos->Find(row.Id))
            return;
    }
    m_gridCompleteNoted = true;
    StationLog::Write(QStringLiteral("Fotoraster vollständig: %1 Mitarbeiter.").arg(m_pages.Visible().size()));
}

void TFMain::refreshFrames()
{
    const int first = m_pages.Page() * TGridPages::SlotCount;
    for (int n = 1; n <= m_pages.Visible().size(); ++n)
        fillSlot(m_rows.at(first + n - 1), n);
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

void TFMain::applySettings(const EntranceSettings &entrance, const GridSettings &grid)
{
    m_badgeReaderOn = entrance.Ausweisleser;
    m_badgeKeys->SetEnabled(m_badgeReaderOn);
    m_validity = ValidityRule::Hours(entrance.GueltigkeitStunden);
    // The reload comes every fifth tick.
    Timer1->setInterval(std::max(1, grid.AktualisierungMs / 5));
    m_settingsProblems.clear();
    for (const QString &problem : entrance.Problems + grid.Problems) {
        StationLog::Write(QStringLiteral("Einstellungen.ini: %1").arg(problem));
        m_settingsProblems << QStringLiteral("Einstellungen.ini: %1").arg(problem);
    }
    showStatus();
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
    // Exactly as a tap on the photo.
    stopForMeasurement();
    emit measurementRequested(match.id);
}

void TFMain::showBadgeNotice(const BadgeMatch &match)
{
    lblBadge->setText(QStringLiteral("<b>%1</b><br>%2").arg(match.Title().toHtmlEscaped(), match.Text().toHtmlEscaped()));
    lblBadge->show();
    lblBadge->raise();
    m_badgeNoticeTimer->start();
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
    const bool paged = m_pages.PageCount() > 1 && PageControl1->currentIndex() == 0;
    btnPageBack->setVisible(paged);
    btnPageForward->setVisible(paged);
    lblPage->setVisible(paged);
}

void TFMain::NextPage()
{
    if (m_pages.Next())
        fillGrid();
    iTimer_PageWechsel = iWechselzeit;
}

void TFMain::PreviousPage()
{
    if (m_pages.Previous())
        fillGrid();
    iTimer_PageWechsel = iWechselzeit;
}

void TFMain::showStatus()
{
    const QString text = MainStatusText(
        MainStatus{m_loader.Stalled(), &m_loader.Outage(), m_notices, m_settingsProblems, m_doorNotice, m_verdictStatus}, Clock::Now());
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
    applySettings(FDM->Entrance, FDM->Grid);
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
    // The welcome text is designed for Segoe UI; a wider fallback font must still fit.
    QFont font = m_welcome->font();
    while (font.pixelSize() > 12 && QFontMetrics(font).horizontalAdvance(m_welcome->text()) > m_welcome->width()) {
        font.setPixelSize(font.pixelSize() - 2);
        m_welcome->setFont(font);
    }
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
