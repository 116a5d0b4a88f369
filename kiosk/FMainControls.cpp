// The main screen's controls, made and placed as on the form. What they do is in
// uFMain.cpp.

#include "kiosk/uFMain.h"

#include "kiosk/logic/FrameColour.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/WrappingButton.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Slot N (1-based) sits in row (N-1)/8 and column (N-1)%8.
const int kPanelLeft[8] = {20, 255, 490, 725, 960, 1195, 1430, 1664};
const int kImageLeft[8] = {35, 270, 505, 740, 975, 1210, 1445, 1680};
const int kLabelLeft[8] = {35, 270, 505, 740, 975, 1210, 1445, 1666};
const int kPanelTop[3] = {11, 296, 581};
const int kImageTop[3] = {20, 306, 591};
const int kLabelTop[3] = {260, 545, 829};

}  // namespace

void TFMain::paintBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    widget->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
    widget->setProperty("colour", colour);
}

void TFMain::buildHeader()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    m_scaler.Place(Panel1, QRect(0, 0, DesignWidth, 95));

    Image2 = MakePicture(Panel1, QStringLiteral("Image2"), QStringLiteral(":/pictures/banner.svg"));
    m_scaler.Place(Image2, QRect(459, 3, 1014, 82));

    // Left of the banner: what the station has to tell about the database.
    lblStatus = new QLabel(Panel1);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setStyleSheet(QStringLiteral("color: #ffd23f;"));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scaler.Place(lblStatus, QRect(8, 3, 446, 89), 15);

    // Right of the banner: pages of a department with more than 24 employees.
    btnPageBack = new QPushButton(QStringLiteral("◀"), Panel1);
    btnPageBack->setObjectName(QStringLiteral("btnPageBack"));
    m_scaler.Place(btnPageBack, QRect(1490, 8, 100, 79), 34);
    lblPage = new QLabel(Panel1);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setAlignment(Qt::AlignCenter);
    m_scaler.Place(lblPage, QRect(1595, 8, 210, 79), 22);
    btnPageForward = new QPushButton(QStringLiteral("▶"), Panel1);
    btnPageForward->setObjectName(QStringLiteral("btnPageForward"));
    m_scaler.Place(btnPageForward, QRect(1810, 8, 100, 79), 34);
    for (QWidget *w : {static_cast<QWidget *>(btnPageBack), static_cast<QWidget *>(lblPage), static_cast<QWidget *>(btnPageForward)})
        w->hide();
}

void TFMain::buildPages()
{
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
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
        paintBackground(panel, FrameColour(true));
        m_scaler.Place(panel, QRect(kPanelLeft[column], kPanelTop[row], 210, 246));

        auto *image = new TPictureBox(panMitarbeiter);
        image->setObjectName(QStringLiteral("imgMitarbeiter%1").arg(n));
        m_scaler.Place(image, QRect(kImageLeft[column], kImageTop[row], 180, 225));

        // Across the foot of the photo while a pass of this employee waits to be written.
        auto *waiting = new QLabel(QStringLiteral("Wird gespeichert …"), panMitarbeiter);
        waiting->setObjectName(QStringLiteral("lblWartet%1").arg(n));
        waiting->setAlignment(Qt::AlignCenter);
        waiting->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 170); color: #ffd23f;"));
        m_scaler.Place(waiting, QRect(kImageLeft[column], kImageTop[row] + 225 - 30, 180, 30), 15);
        waiting->hide();

        auto *label = new QLabel(QStringLiteral("lblUser%1").arg(n), panMitarbeiter);
        label->setObjectName(QStringLiteral("lblUser%1").arg(n));
        label->setTextFormat(Qt::PlainText);  // a name is letters, never markup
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
        // Empty until the departments are loaded (not the shared action's caption). The
        // third button wraps its caption onto two lines; the others show one line.
        auto *button = n == 3 ? new TWrappingButton(QString(), Panel2) : new QPushButton(QString(), Panel2);
        button->setObjectName(QStringLiteral("btnAbteilung%1").arg(n));
        button->setFocusPolicy(Qt::NoFocus);
        m_scaler.Place(button, QRect(143 + (n - 1) * 278, 22, 250, 71), 19);
    }
    Button8 = new QPushButton(QStringLiteral("<<"), Panel2);
    Button8->setObjectName(QStringLiteral("Button8"));
    Button8->setFocusPolicy(Qt::NoFocus);
    m_scaler.Place(Button8, QRect(4, 13, 73, 90), 24);
    Button2 = new QPushButton(QStringLiteral(">>"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFocusPolicy(Qt::NoFocus);
    m_scaler.Place(Button2, QRect(1843, 13, 73, 90), 24);
}

void TFMain::buildAppBar()
{
    AppBar = new QWidget(this);
    AppBar->setObjectName(QStringLiteral("AppBar"));
    paintBackground(AppBar, QColor(30, 30, 30));
    m_scaler.Place(AppBar, QRect(0, DesignHeight - 75, DesignWidth, 75));
    CloseButton = MakePicture(AppBar, QStringLiteral("CloseButton"), QStringLiteral(":/pictures/close_circled_white.svg"));
    m_scaler.Place(CloseButton, QRect(DesignWidth - 60, 0, 60, 75));
    AppBar->hide();
}
