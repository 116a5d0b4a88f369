/*
 * Builds and runs the station's modal box. The constructor makes the panel, caption, text, an
 * optional list and the buttons, and wires each button and the list's activation to Done. Exec
 * then runs a local event loop until Done stores an index and quits that loop. LayOut turns design
 * pixels into screen pixels through Scale() and shrinks the text one pixel at a time until the
 * panel fits. Painting dims the whole layer, and presses are accepted so that nothing below the
 * box gets them.
 */
#include "platform/widgets/StationBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScroller>

#include <algorithm>

namespace {

// Design pixels of the layer's 1920 x 1080 frame.
constexpr int kPanelWidth = 1100;
constexpr int kMargin = 36;
constexpr int kGap = 24;
constexpr int kCaptionPixels = 30;
constexpr int kTextPixels = 28;
constexpr int kSmallestTextPixels = 14;
constexpr int kButtonWidth = 300;
constexpr int kButtonHeight = 84;
constexpr int kRowHeight = 72;
// The list shows at most this many rows at once; any further entries are reached by scrolling.
constexpr int kVisibleRows = 5;
// The box never grows beyond this part of the frame's height; a longer text gets smaller.
constexpr double kMostHeight = 0.92;

const QColor kDimmed(0, 0, 0, 120);

QString fontSheet(int pixels, bool bold)
{
    return QStringLiteral("font-size: %1px; font-weight: %2;").arg(pixels).arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
}

}  // namespace

TStationBox::TStationBox(const QString &caption, const QString &text, const QStringList &buttons, const QStringList &choices)
    : TWindowLayer(FrontWindow())
{
    setObjectName(QStringLiteral("StationBox"));
    setWindowTitle(caption);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("StationBoxPanel"));
    Panel->setAttribute(Qt::WA_StyledBackground, true);

    Caption = new QLabel(caption, Panel);
    Caption->setObjectName(QStringLiteral("Caption"));
    Caption->setTextFormat(Qt::PlainText);
    Text = new QLabel(text, Panel);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setTextFormat(Qt::PlainText);  // error texts quote names and values
    Text->setWordWrap(true);
    Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    if (!choices.isEmpty()) {
        List = new QListWidget(Panel);
        List->setObjectName(QStringLiteral("List"));
        for (const QString &choice : choices)
            new QListWidgetItem(choice, List);
        List->setFocusPolicy(Qt::NoFocus);
        List->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // A finger or mouse drag on the list's viewport scrolls it; nothing else does, since the
        // list takes no focus.
        QScroller::grabGesture(List->viewport(), QScroller::LeftMouseButtonGesture);
        // Activating an entry answers as the last button. With Cancel and Connect this is Done(1);
        // with no buttons it is Done(-1).
        connect(List, &QListWidget::itemActivated, this, [this] { Done(int(Buttons.size()) - 1); });
    }
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = new QPushButton(buttons.at(i), Panel);
        button->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        // Tapped, never typed at: no control of the box takes the focus, so the field below
        // keeps it (and the badge reader's keys are judged there as ever).
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, i] { Done(i); });
        Buttons << button;
    }
    // The last button stays disabled until a row is current. currentRowChanged sends -1 when the
    // current row goes away, which disables the button again.
    if (List && !Buttons.isEmpty()) {
        QPushButton *pick = Buttons.last();
        pick->setEnabled(false);
        connect(List, &QListWidget::currentRowChanged, pick, [pick](int row) { pick->setEnabled(row >= 0); });
    }
    LayOut();
}

TStationBox::~TStationBox() = default;

int TStationBox::Exec()
{
    // Cleared first, so that when the loop ends without Done the call returns -1.
    m_result = -1;
    ShowInFront();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    // Done already hides the box; this covers a loop that ended another way.
    hide();
    return m_result;
}

void TStationBox::Done(int button)
{
    // Done can also run without Exec. Then it only stores the index and hides the box.
    m_result = button;
    if (m_loop)
        m_loop->quit();
    hide();
}

int TStationBox::Chosen() const
{
    return List ? List->currentRow() : -1;
}

void TStationBox::LayOut()
{
    const double scale = Scale();
    // Rounds and never gives less than 1 pixel. At scale 0.5, 1100 becomes 550, and a design value
    // of 1 still gives 1.
    auto px = [scale](int design) { return std::max(1, qRound(design * scale)); };
    // The panel is never wider than the layer itself.
    const int panelWidth = std::min(px(kPanelWidth), width());
    const int inner = panelWidth - 2 * px(kMargin);

    Panel->setStyleSheet(QStringLiteral("#StationBoxPanel { background-color: #202020; border: %1px solid #ffd23f; }"
                                        "QLabel { background-color: transparent; color: white; }"
                                        "#Caption { color: #ffd23f; }"
                                        "QListWidget { background-color: black; color: white; border: 1px solid #606060; %2 }"
                                        "QListWidget::item { min-height: %3px; padding-left: %4px; border-bottom: 1px solid #404040; }"
                                        "QListWidget::item:selected { background-color: #0a3d91; color: white; }"
                                        "QPushButton { background-color: #3a3a3a; color: white; border: 1px solid #808080;"
                                        " border-radius: %5px; %2 }"
                                        "QPushButton:disabled { color: #808080; }"
                                        "QPushButton:pressed { background-color: #0a3d91; }")
                             .arg(px(2))
                             .arg(fontSheet(px(kTextPixels), false))
                             .arg(px(kRowHeight) - 2)
                             .arg(px(16))
                             .arg(px(6)));
    Caption->setStyleSheet(fontSheet(px(kCaptionPixels), true));
    const int captionHeight = Caption->sizeHint().height();
    // One row is always kept, even for an empty list. At scale 1, three choices give 72 * 3 + 4 =
    // 220 pixels and eight give 72 * 5 + 4 = 364.
    const int listHeight = List ? px(kRowHeight) * std::clamp(List->count(), 1, kVisibleRows) + px(4) : 0;
    // This is the height of everything except the text: margins, caption, gaps, the list if there
    // is one, and the button row.
    const int fixedHeight = 2 * px(kMargin) + captionHeight + px(kGap) + (List ? px(kGap) + listHeight : 0) + px(kGap) + px(kButtonHeight);
    const int mostHeight = qRound(height() * kMostHeight);

    // A text too long for the screen gets smaller letters rather than being cut.
    int textPixels = px(kTextPixels);
    int textHeight = 0;
    // This tries at most px(28) - px(14) + 1 sizes, which is 15 at scale 1. The last size is kept
    // even if the text still does not fit.
    for (;;) {
        Text->setStyleSheet(fontSheet(textPixels, false));
        textHeight = Text->heightForWidth(inner);
        if (fixedHeight + textHeight <= mostHeight || textPixels <= px(kSmallestTextPixels))
            break;
        --textPixels;
    }
    // The panel is capped at most of the layer's height, which can clip the text. The max with 1
    // keeps the height positive on a layer of height 0.
    const int panelHeight = std::min(fixedHeight + textHeight, std::max(mostHeight, 1));

    Panel->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);

    int y = px(kMargin);
    Caption->setGeometry(px(kMargin), y, inner, captionHeight);
    y += captionHeight + px(kGap);
    // Positions are worked out from the bottom up: the buttons, then the list above them, and the
    // text takes whatever is left between the caption and the list.
    const int buttonsTop = panelHeight - px(kMargin) - px(kButtonHeight);
    const int textBottom = buttonsTop - px(kGap) - (List ? listHeight + px(kGap) : 0);
    Text->setGeometry(px(kMargin), y, inner, std::max(0, textBottom - y));
    if (List)
        List->setGeometry(px(kMargin), textBottom + px(kGap), inner, listHeight);

    // Buttons at the right edge, the first one alone at the left when there are two or more
    // and a list (Cancel apart from Connect), otherwise side by side.
    const int buttonWidth = std::min(px(kButtonWidth), inner / std::max<int>(1, int(Buttons.size())) - px(kGap));
    int right = panelWidth - px(kMargin);
    for (int i = int(Buttons.size()) - 1; i >= 0; --i) {
        QRect button(0, buttonsTop, buttonWidth, px(kButtonHeight));
        // QRect::right is inclusive, so moveRight(right - 1) ends the button just inside the
        // margin. Each next button goes one gap to the left of the previous one.
        if (List && i == 0 && Buttons.size() > 1)
            button.moveLeft(px(kMargin));
        else
            button.moveRight(right - 1);
        right = button.left() - px(kGap);
        Buttons.at(i)->setGeometry(button);
    }
}

void TStationBox::paintEvent(QPaintEvent *)
{
    // The window below stays to be seen, dimmed: nothing there answers while the box is up.
    QPainter painter(this);
    // The fill is black at alpha 120, so the window below shows through.
    painter.fillRect(rect(), kDimmed);
}

void TStationBox::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the box does nothing, and reaches nothing below.
    event->accept();
}
