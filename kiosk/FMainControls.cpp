// The main screen's controls, made and placed as on the form. What they do is in
// uFMain.cpp.

#include "kiosk/uFMain.h"

#include "config/WelcomeSettings.h"

#include "platform/widgets/PanelColour.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/WrappingButton.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

void TFMain::buildHeader()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The header spans the full design width, from y 0 to 95, where the page area begins.
    m_scaler.Place(Panel1, QRect(0, 0, DesignWidth, 95));

    Image2 = MakePicture(Panel1, QStringLiteral("Image2"), QStringLiteral(":/pictures/banner.svg"));
    // The banner sits between the status text, which ends at x 454, and the paging controls, which
    // start at x 1490.
    m_scaler.Place(Image2, QRect(459, 3, 1014, 82));

    // Left of the banner: what the station has to tell about the database.
    lblStatus = new QLabel(Panel1);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setStyleSheet(QStringLiteral("color: #ffd23f;"));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Takes the 446 units left of the banner, which starts at x 459.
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
    // The cast gives the initializer list one element type, so all three start hidden in one loop.
    for (QWidget *w : {static_cast<QWidget *>(btnPageBack), static_cast<QWidget *>(lblPage), static_cast<QWidget *>(btnPageForward)})
        w->hide();
}

void TFMain::buildPages()
{
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Starts where the header ends: 95 + 882 = 977 in design units.
    m_scaler.Place(PageControl1, QRect(0, 95, DesignWidth, 882));

    // Created without a parent; addWidget makes the stacked widget its parent. The order of the
    // addWidget calls gives the photo page index 0 and the welcome page index 1.
    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addWidget(TabSheet1);
    panMitarbeiter = new TPhotoGrid(m_scaler, m_loader, TabSheet1);
    // Tall enough for the names under the third row (they reach 854).
    m_scaler.Place(panMitarbeiter, QRect(0, 0, 1912, 870));

    TabSheet2 = new QWidget();
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addWidget(TabSheet2);
    auto *welcome = new QLabel(WelcomeSettings::DefaultText, TabSheet2);
    m_welcome = welcome;
    welcome->setObjectName(QStringLiteral("Label1"));
    welcome->setAlignment(Qt::AlignCenter);
    QFont big(QStringLiteral("Segoe UI"));
    welcome->setFont(big);
    // The greeting sits below the logo's area, which runs from y 8 to 144.
    m_scaler.Place(welcome, QRect(39, 150, 1764, 128), 96);
    // The site's logo above the greeting, when the settings name one.
    lblLogo = new QLabel(TabSheet2);
    lblLogo->setObjectName(QStringLiteral("lblLogo"));
    lblLogo->setAlignment(Qt::AlignCenter);
    m_scaler.Place(lblLogo, QRect(460, 8, 1000, 136));
    lblLogo->hide();
    // Placed below the greeting, which ends at y 278.
    TPictureBox *epa = MakePicture(TabSheet2, QStringLiteral("Image1"), QStringLiteral(":/pictures/epa_symbol.svg"));
    m_scaler.Place(epa, QRect(741, 350, 433, 447));

    // The grid's placeholder is the third entry, so imglWorstCase must hold at least three
    // pictures once this call returns.
    LoadPlaceholderPictures(imglWorstCase);
    panMitarbeiter->SetPlaceholder(imglWorstCase[2]);
}

void TFMain::buildDepartmentBar()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // The bar fills the bottom 116 design units.
    m_scaler.Place(Panel2, QRect(0, DesignHeight - 116, DesignWidth, 116));

    // Button n sits at x 143 + (n - 1) × 278: n = 1 at 143, n = 2 at 421. Each is 250 wide, which
    // leaves a gap of 28 between neighbours.
    for (int n = 1; n <= TDepartmentTable::ButtonCount; ++n) {
        // Empty until the departments are loaded (not the shared action's caption). The
        // third button wraps its caption onto two lines; the others show one line.
        auto *button = n == 3 ? new TWrappingButton(QString(), Panel2) : new QPushButton(QString(), Panel2);
        button->setObjectName(QStringLiteral("btnAbteilung%1").arg(n));
        // A press does not take keyboard focus away from the rest of the form.
        button->setFocusPolicy(Qt::NoFocus);
        m_scaler.Place(button, QRect(143 + (n - 1) * 278, 22, 250, 71), 19);
    }
    // The "<<" button at the far left and ">>" at x 1843 bracket the row of department buttons.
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
    PaintPanel(AppBar, QColor(30, 30, 30));
    // Covers the bottom 75 units of the department bar. It is created later than that bar, so as a
    // later sibling it lies above it. It starts hidden.
    m_scaler.Place(AppBar, QRect(0, DesignHeight - 75, DesignWidth, 75));
    CloseButton = MakePicture(AppBar, QStringLiteral("CloseButton"), QStringLiteral(":/pictures/close_circled_white.svg"));
    // Occupies the last 60 units at the right end of the bar.
    m_scaler.Place(CloseButton, QRect(DesignWidth - 60, 0, 60, 75));
    AppBar->hide();
}
