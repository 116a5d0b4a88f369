#include "kiosk/uFMain.h"

#include "config/uFDM.h"
#include "contacts/uKontakt.h"
#include "contacts/ufdmKontakt.h"
#include "kiosk/FrameColour.h"
#include "measurement/uMessung.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/ControlLookup.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/PictureBox.h"
#include "platform/ShapeGestureFilter.h"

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
const QString kPhotoFailed = QStringLiteral(
    "Fehler beim laden Bildes aus der Datenbank!\r\n\r\n"
    "Sollte der Fehler weiterhin auftreten, muss das Bild neu hochgeladen werden.\r\n\r\n");
const QString kEmployeeQuery = QStringLiteral(
    "SELECT * FROM MITARBEITER INNER JOIN (KONTAKTDATEN, VORGABEN_ABTEILUNG) ON                    "
    "MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND MITARBEITER.ABTEILUNG_ID    = "
    "VORGABEN_ABTEILUNG.ABTEILUNG_ID AND MITARBEITER.INAKTIV         = \"N\"        AND "
    "MITARBEITER.ESD_MESSUNG     = \"J\"        AND VORGABEN_ABTEILUNG.ABTEILUNG      = :Abteilung AND "
    "MITARBEITER_ID > \"1\"                 ORDER BY NACHNAME");

// Slot N (1-based) sits in row (N-1)/8 and column (N-1)%8.
const int kPanelLeft[8] = {20, 255, 490, 725, 960, 1195, 1430, 1664};
const int kImageLeft[8] = {35, 270, 505, 740, 975, 1210, 1445, 1680};
const int kLabelLeft[8] = {35, 270, 505, 740, 975, 1210, 1445, 1666};
const int kPanelTop[3] = {11, 296, 581};
const int kImageTop[3] = {20, 306, 591};
const int kLabelTop[3] = {260, 545, 829};

void setBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    widget->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
    widget->setProperty("colour", colour);
}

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

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer1->setInterval(1000);
    Timer2->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });
    connect(Timer2, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer2Timer(); }); });
    Timer2->start();

    // Keys are previewed by the form before any control sees them.
    qApp->installEventFilter(this);

    // Square and curlicue drawn anywhere ask to close; a swipe across the grid pages it.
    auto *gestures = new ShapeGestureFilter(this);
    gestures->Attach(this);
    connect(gestures, &ShapeGestureFilter::gestureEvent, this, [this] { FormGesture(); });
    connect(gestures, &ShapeGestureFilter::shapeRecognized, this, [this](ShapeKind kind) {
        if (kind == ShapeKind::Square || kind == ShapeKind::Curlicue)
            RunGuarded([this] { actCloseExecute(); });
    });
    connect(gestures, &ShapeGestureFilter::horizontalSwipe, this, [this](int direction) {
        if (PageControl1->currentIndex() == 0)
            RunGuarded([this, direction] { direction < 0 ? NaechsteSeite() : VorherigeSeite(); });
    });

    FormCreate();
}

TFMain::~TFMain()
{
    qApp->removeEventFilter(this);
}

void TFMain::buildHeader()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    m_scaler.Place(Panel1, QRect(0, 0, DesignWidth, 95));

    Image2 = MakePicture(Panel1, QStringLiteral("Image2"), QStringLiteral(":/pictures/banner.svg"));
    m_scaler.Place(Image2, QRect(459, 3, 1014, 82));
    connect(Image2, &TPictureBox::doubleClicked, this, [this] { RunGuarded([this] { Image2DblClick(); }); });

    // Left of the banner: what the station has to tell about the database.
    lblStatus = new QLabel(Panel1);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setStyleSheet(QStringLiteral("color: #ffd23f;"));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scaler.Place(lblStatus, QRect(8, 3, 446, 89), 15);

    // Right of the banner: pages of a department with more than 24 employees.
    btnSeiteZurueck = new QPushButton(QStringLiteral("◀"), Panel1);
    btnSeiteZurueck->setObjectName(QStringLiteral("btnSeiteZurueck"));
    m_scaler.Place(btnSeiteZurueck, QRect(1490, 8, 100, 79), 34);
    lblSeite = new QLabel(Panel1);
    lblSeite->setObjectName(QStringLiteral("lblSeite"));
    lblSeite->setAlignment(Qt::AlignCenter);
    m_scaler.Place(lblSeite, QRect(1595, 8, 210, 79), 22);
    btnSeiteVor = new QPushButton(QStringLiteral("▶"), Panel1);
    btnSeiteVor->setObjectName(QStringLiteral("btnSeiteVor"));
    m_scaler.Place(btnSeiteVor, QRect(1810, 8, 100, 79), 34);
    connect(btnSeiteZurueck, &QPushButton::clicked, this, [this] { RunGuarded([this] { VorherigeSeite(); }); });
    connect(btnSeiteVor, &QPushButton::clicked, this, [this] { RunGuarded([this] { NaechsteSeite(); }); });
    for (QWidget *w : {static_cast<QWidget *>(btnSeiteZurueck), static_cast<QWidget *>(lblSeite), static_cast<QWidget *>(btnSeiteVor)})
        w->hide();
}

void TFMain::buildPages()
{
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    connect(PageControl1, &QStackedWidget::currentChanged, this, [this] { showPageButtons(); });
    m_scaler.Place(PageControl1, QRect(0, 95, DesignWidth, 882));

    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addWidget(TabSheet1);
    panMitarbeiter = new QWidget(TabSheet1);
    panMitarbeiter->setObjectName(QStringLiteral("panMitarbeiter"));
    // Tall enough for the names under the third row (they reach 854).
    m_scaler.Place(panMitarbeiter, QRect(0, 0, 1912, 870));
    buildSlots();

    TabSheet2 = new QWidget();
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addWidget(TabSheet2);
    auto *welcome = new QLabel(QStringLiteral("Herzlich Willkommen bei der Kestrovan AG"), TabSheet2);
    m_welcome = welcome;
    welcome->setObjectName(QStringLiteral("Label1"));
    welcome->setAlignment(Qt::AlignCenter);
    QFont big(QStringLiteral("Segoe UI"));
    welcome->setFont(big);
    m_scaler.Place(welcome, QRect(39, 150, 1764, 128), 96);
    TPictureBox *epa = MakePicture(TabSheet2, QStringLiteral("Image1"), QStringLiteral(":/pictures/epa_symbol.svg"));
    m_scaler.Place(epa, QRect(741, 350, 433, 447));

    LoadPlaceholderPictures(imglWorstCase);
}

void TFMain::buildSlots()
{
    for (int n = 1; n <= SlotCount; ++n) {
        const int row = (n - 1) / 8, column = (n - 1) % 8;
        auto *panel = new QWidget(panMitarbeiter);
        panel->setObjectName(QStringLiteral("panUser%1").arg(n));
        setBackground(panel, FrameColour(true));
        m_scaler.Place(panel, QRect(kPanelLeft[column], kPanelTop[row], 210, 246));

        auto *image = new TPictureBox(panMitarbeiter);
        image->setObjectName(QStringLiteral("imgMitarbeiter%1").arg(n));
        m_scaler.Place(image, QRect(kImageLeft[column], kImageTop[row], 180, 225));
        connect(image, &TPictureBox::clicked, this, [this](TPictureBox *sender) {
            RunGuarded([this, sender] { actMessmodusExecute(sender); });
        });

        auto *label = new QLabel(QStringLiteral("lblUser%1").arg(n), panMitarbeiter);
        label->setObjectName(QStringLiteral("lblUser%1").arg(n));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_scaler.Place(label, QRect(kLabelLeft[column], kLabelTop[row], 208, 25), 19);

        panel->hide();
        image->hide();
        label->hide();
    }
}

void TFMain::buildDepartmentBar()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    m_scaler.Place(Panel2, QRect(0, DesignHeight - 116, DesignWidth, 116));

    for (int n = 1; n <= TDepartmentTable::ButtonCount; ++n) {
        auto *button = new QPushButton(actLade_Mitarbeiter->text(), Panel2);
        button->setObjectName(QStringLiteral("btnAbteilung%1").arg(n));
        button->setFocusPolicy(Qt::NoFocus);
        m_scaler.Place(button, QRect(143 + (n - 1) * 278, 22, 250, 71), 19);
        connect(button, &QPushButton::clicked, this, [this, button] { RunGuarded([this, button] { departmentButtonPressed(button); }); });
    }
    // The third button wraps its caption onto two lines.
    if (auto *third = FindControl<QPushButton>(this, QStringLiteral("btnAbteilung3")))
        third->setStyleSheet(QStringLiteral("text-align: center;"));

    Button8 = new QPushButton(QStringLiteral("<<"), Panel2);
    Button8->setObjectName(QStringLiteral("Button8"));
    Button8->setFocusPolicy(Qt::NoFocus);
    m_scaler.Place(Button8, QRect(4, 13, 73, 90), 24);
    Button2 = new QPushButton(QStringLiteral(">>"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFocusPolicy(Qt::NoFocus);
    m_scaler.Place(Button2, QRect(1843, 13, 73, 90), 24);
    connect(Button8, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button8Click(Button8); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button2Click(Button2); }); });
}

void TFMain::buildAppBar()
{
    AppBar = new QWidget(this);
    AppBar->setObjectName(QStringLiteral("AppBar"));
    setBackground(AppBar, QColor(30, 30, 30));
    m_scaler.Place(AppBar, QRect(0, DesignHeight - 75, DesignWidth, 75));
    CloseButton = MakePicture(AppBar, QStringLiteral("CloseButton"), QStringLiteral(":/pictures/close_circled_white.svg"));
    m_scaler.Place(CloseButton, QRect(DesignWidth - 60, 0, 60, 75));
    connect(CloseButton, &TPictureBox::clicked, this, [this] { CloseButtonClick(); });
    AppBar->hide();
}

void TFMain::ShowMainWindow()
{
    // Without a window manager a full-screen request keeps the natural size, so the
    // geometry is set to the screen first.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    showFullScreen();
}

// ------------------------------------------------------------------ department bar

void TFMain::Lade_Abteilungen()
{
    TMyQuery *q = FDM->quSuchen;
    q->SQL.SetText(QStringLiteral("SELECT * FROM VORGABEN_ABTEILUNG WHERE INAKTIV = \"N\" AND ABTEILUNG_ID > 1"));
    q->Open();
    q->First();
    QStringList names;
    for (; !q->Eof(); q->Next())
        names << q->FieldByName(QStringLiteral("ABTEILUNG")).AsString();
    Abteilungen.Load(names);
    // The first entry is read even from an empty result: button 1 then shows nothing.
    const int labelled = names.isEmpty() ? 1 : std::min<int>(int(names.size()), TDepartmentTable::ButtonCount);
    for (int i = 1; i <= labelled; ++i) {
        if (auto *button = FindControl<QPushButton>(this, QStringLiteral("btnAbteilung%1").arg(i)))
            button->setText(Abteilungen.Entry(i));
    }
    iglob_Anzahl_Abteilungen = q->RecordCount();
    m_departmentsLoaded = true;
}

void TFMain::Zeige_Abteilungen()
{
    try {
        for (int n = 1; n <= TDepartmentTable::ButtonCount; ++n) {
            if (auto *button = FindControl<QPushButton>(this, QStringLiteral("btnAbteilung%1").arg(n)))
                button->setText(Abteilungen.ButtonCaption(n));
        }
    } catch (const std::exception &) {
        Dialogs::ShowMessage(QStringLiteral("sch.."));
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
    try {
        if (Sender != actLade_Mitarbeiter) {
            sglobAktive_Abteilung = kStartDepartment;  // a start-up call
        } else {
            const QString pressed = m_actionComponent ? m_actionComponent->objectName() : QString();
            for (int n = 1; n <= TDepartmentTable::ButtonCount; ++n) {
                if (pressed == QStringLiteral("btnAbteilung%1").arg(n))
                    sglobAktive_Abteilung = Abteilungen.Entry(Abteilungen.Offset() + n);
            }
            PageControl1->setCurrentIndex(0);
        }
    } catch (const Exception &e) {
        Dialogs::ShowMessage(DescribeException(e));
    }
    m_pages.Reset();  // a new selection always starts on its first page
    Leere_MA_Plaetze();
    Lade_MA_Abteilung(QString());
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
}

// The department is always the active one; the argument is kept for the callers.
void TFMain::Lade_MA_Abteilung(const QString &)
{
    if (m_loading)
        return;  // a reload started from inside a box of the running load
    const QDateTime now = Clock::Now();
    if (!m_outage.MayTry(now)) {
        showStatus();
        return;
    }
    m_loading = true;
    try {
        TMyQuery *q = FDM->quMitarbeiter;
        q->SQL.SetText(kEmployeeQuery);
        q->ParamByName(QStringLiteral("ABTEILUNG")).SetAsString(sglobAktive_Abteilung);
        q->Open();
        QStringList ids;
        for (q->First(); !q->Eof(); q->Next())
            ids << q->FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
        m_pages.SetEmployees(ids);
        m_notices.clear();  // the status tells what this load found, nothing older
        fillGrid();
        if (!m_departmentsLoaded)
            Lade_Abteilungen();  // the bar could not be loaded while the server was away
        m_outage.Succeeded();
        // The server answers: verdicts kept locally while it was away go in now.
        if (FMessung)
            FMessung->JournalNachtragen();
    } catch (const Exception &e) {
        m_outage.Failed(DescribeException(e), now);
    }
    if (FMessung)
        m_setAside = FMessung->AusgesonderteMessungen();
    m_loading = false;
    showStatus();
}

void TFMain::fillGrid()
{
    const QStringList visible = m_pages.Visible();
    for (int n = 1; n <= SlotCount; ++n) {
        if (n <= visible.size())
            fillSlot(visible.at(n - 1), n);
        else
            emptySlot(n);  // nobody may stay on a slot after leaving the department
    }
    showPageButtons();
    lblSeite->setText(QStringLiteral("Seite %1 / %2").arg(m_pages.Page() + 1).arg(m_pages.PageCount()));
}

QSize TFMain::photoPixelSize() const
{
    const double ratio = devicePixelRatioF();
    return QSize(qRound(180 * m_scaler.Scale() * ratio), qRound(225 * m_scaler.Scale() * ratio));
}

void TFMain::fillSlot(const QString &AMitarbeiter_ID, int APlatz)
{
    auto *label = FindControl<QLabel>(this, QStringLiteral("lblUser%1").arg(APlatz));
    auto *image = FindControl<TPictureBox>(this, QStringLiteral("imgMitarbeiter%1").arg(APlatz));
    QWidget *panel = FindControl(this, QStringLiteral("PanUser%1").arg(APlatz));
    if (!label || !image || !panel)
        return;

    m_kontakt->Suchen(AMitarbeiter_ID, QStringLiteral("MITARBEITER_ID"), false);
    TMyQuery *found = fdmKontakt->quKontakt;
    if (!found->Active())
        throw EMyError(QStringLiteral("Die Suche nach Mitarbeiter %1 ist fehlgeschlagen.").arg(AMitarbeiter_ID));
    if (found->RecordCount() != 1) {
        // Never show somebody else's name or photo under this id, and say it only once.
        emptySlot(APlatz);
        m_notices << QStringLiteral("Mitarbeiter %1 ist nicht eindeutig in der Datenbank zu finden.").arg(AMitarbeiter_ID);
        return;
    }
    m_kontakt->LadeDaten();

    label->setText(m_kontakt->Nachname + QLatin1Char(' ') + m_kontakt->Vorname);
    label->show();
    int id = 0;
    TryStrToInt(m_kontakt->Mitarbeiter_ID, id);
    image->Tag = id;
    image->show();
    panel->show();

    const QColor colour = FrameColour(TestedToday(m_kontakt->GetDatum_ESD_Messung(), Clock::Now()));
    if (panel->property("colour").value<QColor>() != colour)
        setBackground(panel, colour);

    try {
        const TField foto = found->FieldByName(QStringLiteral("FOTO"));
        if (foto.IsNull()) {
            image->SetPicture(imglWorstCase[2]);
        } else {
            const TPhotoCache::Result photo = m_photos.Photo(m_kontakt->Mitarbeiter_ID, foto.AsBytes(), photoPixelSize());
            if (!photo.image.isNull()) {
                if (photo.fresh || image->Picture().cacheKey() != photo.image.cacheKey())
                    image->SetPicture(photo.image);
            } else {
                // Never leave somebody else's photo in the slot.
                image->SetPicture(imglWorstCase[2]);
                if (photo.fresh)
                    throw EJPEG(photo.error);
            }
        }
    } catch (const Exception &e) {
        Dialogs::ShowWarning(kPhotoFailed + DescribeException(e));
    }
}

void TFMain::actMessmodusExecute(QObject *Sender)
{
    Timer1->stop();
    iTimer_PageWechsel = iWechselzeit;
    Timer2->stop();
    auto *image = qobject_cast<TPictureBox *>(Sender);
    if (image && FMessung)
        FMessung->Start(image->Tag);
}

void TFMain::showPageButtons()
{
    const bool paged = m_pages.PageCount() > 1 && PageControl1->currentIndex() == 0;
    btnSeiteZurueck->setVisible(paged);
    btnSeiteVor->setVisible(paged);
    lblSeite->setVisible(paged);
}

void TFMain::NaechsteSeite()
{
    if (m_pages.Next())
        fillGrid();
    iTimer_PageWechsel = iWechselzeit;
}

void TFMain::VorherigeSeite()
{
    if (m_pages.Previous())
        fillGrid();
    iTimer_PageWechsel = iWechselzeit;
}

void TFMain::showStatus()
{
    QStringList lines;
    const QString outage = m_outage.StatusText(Clock::Now());
    if (!outage.isEmpty())
        lines << outage;
    lines << m_notices;
    if (m_setAside > 0)
        lines << (m_setAside == 1 ? QStringLiteral("1 Messung wurde von der Datenbank abgelehnt und wartet auf einen Administrator.")
                                  : QStringLiteral("%1 Messungen wurden von der Datenbank abgelehnt und warten auf einen Administrator.")
                                        .arg(m_setAside));
    lblStatus->setText(lines.join(QLatin1Char('\n')));
}

// ------------------------------------------------------------------ lifecycle

void TFMain::FormCreate()
{
    iWechselzeit = 30;
    iTimer_PageWechsel = 30;
    bSperre_MA_autoladen = false;
    m_kontakt = std::make_unique<TKontakt>();
    m_kontakt->Init(QStringLiteral("Mitarbeiter"));
    Timer1->start();
    iRefresh = 0;
    bStart = true;
    PageControl1->setCurrentIndex(0);
}

void TFMain::FormShow()
{
    FDM->MitDB_Verbinden();
    if (bStart) {
        sglobAktive_Abteilung = kStartDepartment;
        actLade_MitarbeiterExecute(this);
    }
    try {
        Lade_Abteilungen();
    } catch (const Exception &e) {
        // Loaded again as soon as a grid reload reaches the server.
        m_outage.Failed(DescribeException(e), Clock::Now());
        showStatus();
    }
}

void TFMain::Timer1Timer()
{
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
    if (m_outage.IsDown())
        showStatus();  // the countdown to the next try
}

void TFMain::Timer2Timer()
{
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
        if (widget == receiver && widget->window() == this)
            RunGuarded([this, event] { FormKeyDown(static_cast<QKeyEvent *>(event)->key()); });
    }
    return QWidget::eventFilter(watched, event);
}
