// The measurement screen's controls, made and placed as on the form. What they do when
// a measurement runs is in uMessung.cpp.

#include "measurement/uMessung.h"

#include "platform/Guard.h"
#include "platform/Languages.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ScreenLabel.h"
#include "platform/widgets/TouchKeyboard.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// Creates each control as a child of the form, of Panel1 or of panTastatur, and hands each to
// m_scaler with its rectangle on the design, whose full width is DesignWidth.
void TFMessung::build()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The header strip spans the full design width and is 95 high. The banner and the red cross
    // are placed inside it, relative to the panel.
    m_scaler.Place(Panel1, QRect(0, 0, DesignWidth, 95));
    Image2 = MakePicture(Panel1, QStringLiteral("Image2"), QStringLiteral(":/pictures/banner.svg"));
    m_scaler.Place(Image2, QRect(459, 3, 1014, 82));
    Image4 = MakePicture(Panel1, QStringLiteral("Image4"), QStringLiteral(":/pictures/cross_red.svg"));
    m_scaler.Place(Image4, QRect(1835, 8, 80, 80));

    // Made directly as a TPictureBox, with no picture file, unlike the result pictures made
    // through MakePicture.
    imgMitarbeiter = new TPictureBox(this);
    imgMitarbeiter->setObjectName(QStringLiteral("imgMitarbeiter"));
    m_scaler.Place(imgMitarbeiter, QRect(0, 102, 200, 250));
    lblName = MakeScreenLabel(this, QStringLiteral("lblName"), QString(), QStringLiteral("yellow"), true);
    m_scaler.Place(lblName, QRect(0, 358, 720, 40), 24);

    auto picture = [this](const QString &name, const QString &file, const QRect &rect) {
        TPictureBox *box = MakePicture(this, name, QStringLiteral(":/pictures/%1.svg").arg(file));
        m_scaler.Place(box, rect);
        return box;
    };
    // Created bottom to top: the later picture of a channel lies above the earlier one.
    imgSchuh_L_grau = picture(QStringLiteral("imgSchuh_L_grau"), QStringLiteral("footprint_left_grey"), QRect(737, 110, 249, 517));
    // The three left-shoe pictures share one rectangle, so which one is seen depends on visibility
    // and stacking: green lies above red, and red above grey.
    imgSchuh_L_schlecht = picture(QStringLiteral("imgSchuh_L_schlecht"), QStringLiteral("footprint_left_red"), QRect(737, 110, 249, 517));
    imgSchuh_L_Gut = picture(QStringLiteral("imgSchuh_L_Gut"), QStringLiteral("footprint_left_green"), QRect(737, 110, 249, 517));
    // The right shoe repeats the same three layers in its own rectangle, 241 wide, starting 6
    // units right of the left shoe's edge at 986.
    imgSchuh_R_grau = picture(QStringLiteral("imgSchuh_R_grau"), QStringLiteral("footprint_right_grey"), QRect(992, 110, 241, 517));
    imgSchuh_R_schlecht = picture(QStringLiteral("imgSchuh_R_schlecht"), QStringLiteral("footprint_right_red"), QRect(992, 110, 241, 517));
    imgSchuh_R_gut = picture(QStringLiteral("imgSchuh_R_gut"), QStringLiteral("footprint_right_green"), QRect(992, 110, 241, 517));
    imgArmband_schlecht = picture(QStringLiteral("imgArmband_schlecht"), QStringLiteral("wrist_strap_bad"), QRect(737, 622, 498, 136));
    // The good strap, on top, is 474 wide against 498 for the bad one, so it leaves the bad
    // picture's right 24 units uncovered.
    imgArmband_gut = picture(QStringLiteral("imgArmband_gut"), QStringLiteral("wrist_strap_good"), QRect(737, 622, 474, 136));
    imgSchlecht = picture(QStringLiteral("imgSchlecht"), QStringLiteral("thumb_down"), QRect(220, 110, 200, 200));
    // The thumb up, created after the thumb down, lies above it; their rectangles are offset by 3
    // and 1 units.
    imgGut = picture(QStringLiteral("imgGut"), QStringLiteral("thumb_up"), QRect(217, 109, 200, 200));
    imgMessgeraet = picture(QStringLiteral("imgMessgeraet"), QStringLiteral("tester_front"), QRect(1379, 129, 465, 305));
    // The arrow spans 337 to 489 vertically and overlaps the lower part of the tester picture (129
    // to 434). It is created later, so it lies above it.
    imgPfeil = picture(QStringLiteral("imgPfeil"), QStringLiteral("arrow_up"), QRect(1690, 337, 143, 152));

    memFehler = new QPlainTextEdit(this);
    memFehler->setObjectName(QStringLiteral("memFehler"));
    memFehler->setReadOnly(true);
    // Read-only and without focus: tapping the error box does not move the focus to it.
    memFehler->setFocusPolicy(Qt::NoFocus);
    QFont memo(QStringLiteral("Verdana"));
    memo.setBold(true);
    memFehler->setFont(memo);
    memFehler->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: black; color: white; border: none; }"));
    m_scaler.Place(memFehler, QRect(1394, 758, 489, 296), 16);

    // The value labels only receive the texts; they are never shown.
    lblSchuh_L = MakeScreenLabel(this, QStringLiteral("lblSchuh_L"), QString(), QStringLiteral("white"), false);
    lblSchuh_R = MakeScreenLabel(this, QStringLiteral("lblSchuh_R"), QString(), QStringLiteral("white"), false);
    lblArmband = MakeScreenLabel(this, QStringLiteral("lblArmband"), QString(), QStringLiteral("white"), false);
    m_scaler.Place(lblSchuh_L, QRect(737, 90, 249, 20), 12);
    m_scaler.Place(lblSchuh_R, QRect(992, 90, 241, 20), 12);
    m_scaler.Place(lblArmband, QRect(737, 760, 474, 20), 12);
    // Hidden here, after being placed, so the texts they later receive stay off the screen.
    for (QLabel *hidden : {lblSchuh_L, lblSchuh_R, lblArmband})
        hidden->hide();

    // The heading and the two instruction lines are stacked one under the other: 501+34 ends at
    // 535 and the next starts at 536; 536+26 ends at 562 and the next starts at 565.
    lblHinweis_1 = MakeScreenLabel(this, QStringLiteral("lblHinweis_1"), QString(), QStringLiteral("yellow"), true);
    m_scaler.Place(lblHinweis_1, QRect(1379, 501, 540, 34), 24);
    lblHinweis_1a = MakeScreenLabel(this, QStringLiteral("lblHinweis_1a"), QString(), QStringLiteral("white"), false);
    m_scaler.Place(lblHinweis_1a, QRect(1379, 536, 540, 26), 16);
    lblHinweis_1b = MakeScreenLabel(this, QStringLiteral("lblHinweis_1b"), QString(), QStringLiteral("white"), false);
    m_scaler.Place(lblHinweis_1b, QRect(1379, 565, 540, 26), 16);

    lblNotice = MakeScreenLabel(this, QStringLiteral("lblNotice"), QString(), QStringLiteral("#ffd23f"), true);
    // Word wrap with top-left alignment breaks a long notice into lines inside its 1340 by 250
    // box.
    lblNotice->setWordWrap(true);
    lblNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scaler.Place(lblNotice, QRect(20, 790, 1340, 250), 24);

    // Shares the right column with the instructions, just below them from 604 to 744, and starts
    // hidden.
    lblTester = MakeScreenLabel(this, QStringLiteral("lblTester"), QString(), QStringLiteral("#ff6b4a"), true);
    lblTester->setWordWrap(true);
    lblTester->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scaler.Place(lblTester, QRect(1379, 604, 520, 140), 20);
    lblTester->hide();

    btnPinAendern = new QPushButton(this);
    btnPinAendern->setObjectName(QStringLiteral("btnPinAendern"));
    btnPinAendern->setFocusPolicy(Qt::NoFocus);
    btnPinAendern->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #3a3a3a; color: white; border: 2px solid #ffd23f;"
                       " border-radius: 8px; font-weight: bold; }"
                       "QPushButton:pressed { background-color: #0a3d91; }"));
    // Its pressed colour is the same blue as the keyboard panel.
    m_scaler.Place(btnPinAendern, QRect(1379, 900, 520, 120), 32);
    btnPinAendern->hide();

    // Built after the main controls, so the panel, as a later sibling, lies above every control it
    // overlaps, such as lblName and the left part of the pictures.
    buildKeyboardPanel();

    LoadPlaceholderPictures(imglWorstCase);
    // Must come last: it sets texts on labels made both here and in buildKeyboardPanel, so all of
    // them have to exist first.
    retranslate();

    // The design shows every result picture; the first reset hides them.
}

void TFMessung::buildKeyboardPanel()
{
    panTastatur = new QWidget(this);
    panTastatur->setObjectName(QStringLiteral("panTastatur"));
    panTastatur->setAutoFillBackground(true);
    // The ID selector paints only the panel itself blue, not its child widgets; autofill makes the
    // panel draw its own background.
    panTastatur->setStyleSheet(QStringLiteral("#panTastatur { background-color: #0a3d91; }"));
    m_scaler.Place(panTastatur, QRect(8, 360, 1601, 689));

    lblHinweis1 = MakeScreenLabel(panTastatur, QStringLiteral("lblHinweis1"), QString(), QStringLiteral("yellow"), true);
    m_scaler.Place(lblHinweis1, QRect(16, 9, 640, 34), 24);
    lblHinweis2 = MakeScreenLabel(panTastatur, QStringLiteral("lblHinweis2"), QString(), QStringLiteral("white"), false);
    m_scaler.Place(lblHinweis2, QRect(16, 44, 660, 24), 16);
    lblHinweis3 = MakeScreenLabel(panTastatur, QStringLiteral("lblHinweis3"), QString(), QStringLiteral("white"), false);
    m_scaler.Place(lblHinweis3, QRect(16, 68, 660, 24), 16);
    Label1 = MakeScreenLabel(panTastatur, QStringLiteral("Label1"), QString(), QStringLiteral("white"), false, true);
    m_scaler.Place(Label1, QRect(688, 23, 393, 18), 12);

    edName = new QLineEdit(panTastatur);
    edName->setObjectName(QStringLiteral("edName"));
    // The name field takes at most 25 characters.
    edName->setMaxLength(25);
    edName->setFont(QFont(QStringLiteral("Verdana")));
    m_scaler.Place(edName, QRect(688, 42, 393, 46), 32);

    TouchKeyboard1 = new TTouchKeyboard(panTastatur);
    TouchKeyboard1->setObjectName(QStringLiteral("TouchKeyboard1"));
    m_scaler.Place(TouchKeyboard1, QRect(16, 113, 1569, 521));

    // The buttons are children of panTastatur, so the panel has to exist before they are built.
    buildLanguageButtons();
}

// A guest's choice of language, right of the name field: each language named in itself.
void TFMessung::buildLanguageButtons()
{
    // Each button is 113 wide with a 10 gap, so the lefts run 1100, 1223, 1346 and so on, one step
    // per language.
    constexpr int kLeft = 1100, kTop = 14, kWidth = 113, kHeight = 80, kGap = 10;
    int left = kLeft;
    for (const Languages::Language &language : Languages::All()) {
        auto *button = new QPushButton(language.NativeName, panTastatur);
        button->setObjectName(QStringLiteral("btnLanguage_%1").arg(language.Code));
        button->setProperty("language", language.Code);
        // Checkable, so the chosen button shows the :checked style.
        button->setCheckable(true);
        // Like a key of the keyboard: the name field keeps the focus.
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: #101010; border: 1px solid #505050; border-radius: 6px; padding: 0px;"
                           " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f4f4, stop:1 #c0c0c0); }"
                           "QPushButton:checked { background: #ffd23f; border: 3px solid #101010; font-weight: bold; }"));
        QFont font(QStringLiteral("Verdana"));
        button->setFont(font);
        m_scaler.Place(button, QRect(left, kTop, kWidth, kHeight), 20);
        // The code is copied into the outer lambda, so each button keeps its own language after
        // the loop; the inner lambda refers to that copy.
        connect(button, &QPushButton::clicked, this,
                [this, code = language.Code] { RunGuarded([this, &code] { ChooseGuestLanguage(code); }); });
        // btnLanguage holds the buttons in the order of Languages::All().
        btnLanguage << button;
        left += kWidth + kGap;
    }
}

// Sets every fixed text through tr; build calls it once all the labels exist.
void TFMessung::retranslate()
{
    lblHinweis_1->setText(tr("Schuh-Test"));
    // Two lines of the instruction: each its own label, as on the form.
    lblHinweis_1a->setText(tr("Bitte mit beiden Füssen auf die Messplatte stehen und die"));
    lblHinweis_1b->setText(tr("RECHTE Taste drücken und gedrückt halten!"));
    lblTester->setText(
        tr("Das Testgerät ist nicht verbunden. Bitte das Kabel des Testgeräts prüfen – die Station verbindet sich von selbst wieder."));
    lblHinweis1->setText(tr("Hinweis!"));
    lblHinweis2->setText(tr("Bitte Name/Kürzel eingeben und mit der ENTER-Taste abschliessen."));
    lblHinweis3->setText(tr("Messungen werden nur erfasst, wenn zuvor ein Name angegeben wurde!"));
    Label1->setText(tr("Name und Vorname"));
    edName->setPlaceholderText(tr("Name oder Kürzel"));
    btnPinAendern->setText(tr("PIN ändern"));
}
