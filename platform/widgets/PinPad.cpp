/*
 * Builds a touch-only PIN entry layer: digit, delete, OK and cancel keys on a framed panel centred
 * over a dimmed window. Typed digits go into one byte buffer capped at MostDigits and are shown as
 * dots. OK emits confirmed, and the owner then fetches the digits with TakeDigits and decides.
 * Cancel closes the pad and emits cancelled, and every key press also emits tapped. Ask resets the
 * pad for a new person, and LayOut sizes everything from design pixels using the layer's Scale.
 */
#include "platform/widgets/PinPad.h"

#include "platform/PasswordHash.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

// Design pixels of the layer's 1920 x 1080 frame: keys as large as the grid's photos are
// wide apart, so a gloved finger hits the one it means.
constexpr int kKeyWidth = 200;
constexpr int kKeyHeight = 110;
constexpr int kGap = 24;
constexpr int kMargin = 40;
constexpr int kNamePixels = 40;
constexpr int kPromptPixels = 34;
constexpr int kEntryPixels = 64;
constexpr int kEntryHeight = 100;
constexpr int kMessagePixels = 28;
constexpr int kMessageHeight = 76;
constexpr int kKeyPixels = 56;
constexpr int kSmallKeyPixels = 32;

// Translucent black painted over the whole layer dims the window beneath.
const QColor kDimmed(0, 0, 0, 160);
const QChar kMask(0x25CF);  // ●

}  // namespace

TPinPad::TPinPad() : TWindowLayer(nullptr)
{
    setObjectName(QStringLiteral("PinPad"));
    // Reserved once: typing never makes the buffer move and leave a copy behind.
    m_digits.reserve(MostDigits + 1);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("PinPadPanel"));
    Panel->setAttribute(Qt::WA_StyledBackground, true);

    auto label = [this](const QString &name) {
        auto *l = new QLabel(Panel);
        l->setObjectName(name);
        // Plain text, so a name is never interpreted as rich-text markup.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    lblName = label(QStringLiteral("lblName"));
    lblPrompt = label(QStringLiteral("lblPrompt"));
    lblEntry = label(QStringLiteral("lblEntry"));
    lblMessage = label(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);

    auto key = [this](const QString &name, const QString &caption) {
        auto *button = new QPushButton(caption, Panel);
        button->setObjectName(name);
        // Tapped, never typed at: the pad takes no focus and no keys.
        button->setFocusPolicy(Qt::NoFocus);
        // Every key, Cancel included, reports the press at once, before the release turns it into
        // a click.
        connect(button, &QPushButton::pressed, this, &TPinPad::tapped);
        return button;
    };
    for (int d = 0; d <= 9; ++d) {
        QPushButton *button = key(QStringLiteral("btnDigit%1").arg(d), QString::number(d));
        // d is captured by value, so each button appends its own digit.
        connect(button, &QPushButton::clicked, this, [this, d] { digit(char('0' + d)); });
        btnDigit << button;
    }
    btnDelete = key(QStringLiteral("btnDelete"), QString());
    btnOk = key(QStringLiteral("btnOk"), QString());
    btnCancel = key(QStringLiteral("btnCancel"), QString());
    connect(btnDelete, &QPushButton::clicked, this, [this] { removeLast(); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!m_digits.isEmpty())
            emit confirmed();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // Closed first, so the digits are wiped before any listener reacts to cancelled.
        Close();
        emit cancelled();
    });
    retranslate();
    showEntry();
    LayOut();
}

TPinPad::~TPinPad()
{
    wipe();
}

void TPinPad::Ask(const QString &name, const QString &prompt)
{
    // A pad reused for the next person starts with an empty buffer, no message and enabled keys.
    wipe();
    lblName->setText(name);
    lblPrompt->setText(prompt);
    SetMessage(QString());
    SetKeysEnabled(true);
    showEntry();
    ShowInFront();
    LayOut();
}

void TPinPad::SetMessage(const QString &text)
{
    lblMessage->setText(text);
    lblMessage->setVisible(!text.isEmpty());
}

void TPinPad::SetKeysEnabled(bool enabled)
{
    for (QPushButton *button : std::as_const(btnDigit))
        button->setEnabled(enabled);
    btnDelete->setEnabled(enabled);
    btnOk->setEnabled(enabled);
}

QByteArray TPinPad::TakeDigits()
{
    // Moving hands the caller the buffer itself, and the assignment and reserve give the pad a
    // fresh, defined buffer with room for MostDigits + 1 bytes.
    QByteArray taken = std::move(m_digits);
    m_digits = QByteArray();
    m_digits.reserve(MostDigits + 1);
    showEntry();
    return taken;
}

void TPinPad::Close()
{
    wipe();
    hide();
}

void TPinPad::digit(char d)
{
    // Once 8 digits are in, further digits are ignored.
    if (m_digits.size() >= MostDigits)
        return;
    m_digits.append(d);
    showEntry();
}

void TPinPad::removeLast()
{
    if (m_digits.isEmpty())
        return;
    // The byte is overwritten before chop, so the removed digit does not stay behind in the
    // buffer.
    m_digits[m_digits.size() - 1] = '\0';
    m_digits.chop(1);
    showEntry();
}

void TPinPad::wipe()
{
    PasswordHash::Wipe(m_digits);
    // Reserved again after the wipe, so that typing fits without reallocating.
    m_digits.reserve(MostDigits + 1);
    showEntry();
}

void TPinPad::showEntry()
{
    // One dot per digit, and the places still free as dashes up to the shortest PIN.
    QString shown(m_digits.size(), kMask);
    for (qsizetype i = m_digits.size(); i < 4; ++i)
        shown += QLatin1Char('_');
    // Splitting on an empty string yields single characters, which are joined with spaces: two
    // digits show as "● ● _ _", and six show as six dots.
    lblEntry->setText(shown.split(QString(), Qt::SkipEmptyParts).join(QLatin1Char(' ')));
}

void TPinPad::retranslate()
{
    btnDelete->setText(tr("Löschen"));
    btnOk->setText(tr("OK"));
    btnCancel->setText(tr("Abbrechen"));
}

void TPinPad::changeEvent(QEvent *event)
{
    // Key captions follow a change of language at run time.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TWindowLayer::changeEvent(event);
}

void TPinPad::LayOut()
{
    const double scale = Scale();
    // Every scaled size is at least 1 pixel.
    auto px = [scale](int design) { return std::max(1, qRound(design * scale)); };
    const auto font = [&px](int pixels, bool bold) {
        return QStringLiteral("font-size: %1px; font-weight: %2;")
            .arg(px(pixels))
            .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
    };

    // In design pixels the keys are 648 wide and the panel is 728 x 1032 (40 + 282 head + 24 + 550
    // keys + 96 gaps + 40); at scale 0.5 the panel is 364 x 516.
    const int keysWidth = 3 * kKeyWidth + 2 * kGap;
    const int panelWidth = keysWidth + 2 * kMargin;
    const int headHeight = 56 + 50 + kEntryHeight + kMessageHeight;
    const int panelHeight = kMargin + headHeight + kGap + 5 * kKeyHeight + 4 * kGap + kMargin;

    Panel->setStyleSheet(QStringLiteral("#PinPadPanel { background-color: #202020; border: %1px solid #ffd23f; }"
                                        "QLabel { background-color: transparent; color: white; }"
                                        "#lblEntry { background-color: black; border: 1px solid #606060; }"
                                        "#lblMessage { color: #ffd23f; }"
                                        "QPushButton { background-color: #3a3a3a; color: white; border: 1px solid #808080;"
                                        " border-radius: %2px; }"
                                        "QPushButton:disabled { color: #606060; border-color: #404040; }"
                                        "QPushButton:pressed { background-color: #0a3d91; }"
                                        "#btnOk { background-color: #1d6b2a; }"
                                        "#btnOk:disabled { background-color: #2a3a2c; }")
                             .arg(px(3))
                             .arg(px(8)));
    lblName->setStyleSheet(font(kNamePixels, true));
    lblPrompt->setStyleSheet(font(kPromptPixels, false));
    lblEntry->setStyleSheet(font(kEntryPixels, true));
    lblMessage->setStyleSheet(font(kMessagePixels, true));
    for (QPushButton *button : std::as_const(btnDigit))
        button->setStyleSheet(font(kKeyPixels, true));
    for (QPushButton *button : {btnDelete, btnOk, btnCancel})
        button->setStyleSheet(font(kSmallKeyPixels, true));

    // The panel is centred in the layer, and the children below are placed relative to the panel.
    Panel->setGeometry((width() - px(panelWidth)) / 2, (height() - px(panelHeight)) / 2, px(panelWidth), px(panelHeight));

    int y = kMargin;
    const auto place = [&](QWidget *w, int x, int top, int wide, int high) { w->setGeometry(px(x), px(top), px(wide), px(high)); };
    place(lblName, kMargin, y, keysWidth, 56);
    y += 56;
    place(lblPrompt, kMargin, y, keysWidth, 50);
    y += 50;
    place(lblEntry, kMargin, y, keysWidth, kEntryHeight - 8);
    y += kEntryHeight;
    place(lblMessage, kMargin, y, keysWidth, kMessageHeight);
    // The keys start at design y 346: the 40 margin, the 282 head and one gap.
    y += kMessageHeight + kGap;

    // 1 2 3 / 4 5 6 / 7 8 9 / Löschen 0 OK / Abbrechen across.
    for (int d = 1; d <= 9; ++d) {
        // Example: digit 5 is row 1, column 1, at x 264 and y 480.
        const int row = (d - 1) / 3;
        const int column = (d - 1) % 3;
        place(btnDigit.at(d), kMargin + column * (kKeyWidth + kGap), y + row * (kKeyHeight + kGap), kKeyWidth, kKeyHeight);
    }
    // Three rows down, at y 748. Cancel spans the full width one row below and ends 40 above the
    // panel's bottom.
    const int lastRow = y + 3 * (kKeyHeight + kGap);
    place(btnDelete, kMargin, lastRow, kKeyWidth, kKeyHeight);
    place(btnDigit.at(0), kMargin + kKeyWidth + kGap, lastRow, kKeyWidth, kKeyHeight);
    place(btnOk, kMargin + 2 * (kKeyWidth + kGap), lastRow, kKeyWidth, kKeyHeight);
    place(btnCancel, kMargin, lastRow + kKeyHeight + kGap, keysWidth, kKeyHeight);
}

void TPinPad::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kDimmed);
}

void TPinPad::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the pad does nothing, and reaches nothing below.
    event->accept();
}
