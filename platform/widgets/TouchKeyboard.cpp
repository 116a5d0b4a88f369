#include "platform/widgets/TouchKeyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

const QString TTouchKeyboard::kEnterCaption = QStringLiteral("   ENTER");

namespace {

// The board is 14 key widths wide and five rows high.
constexpr double kColumns = 14.0;
constexpr int kRows = 5;
constexpr int kGap = 6;  // pixels between keys

const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);

// One layout: the four rows of signs (lower case, then with shift), where each row begins,
// and the signs beside the space bar. The keys of Backspace, Enter, Shift and Space stay
// where they are in every layout.
struct KeyboardLayout {
    const char *Language;
    const char16_t *Lower[4];
    const char16_t *Upper[4];
    double Indent[4];
    // Polish letters left and right of a shorter space bar; empty: a long space bar.
    const char16_t *BesideSpaceLower;
    const char16_t *BesideSpaceUpper;
};

const KeyboardLayout kLayouts[] = {
    {"de",
     {u"1234567890ß", u"qwertzuiopü+", u"asdfghjklöä", u"yxcvbnm,.-"},
     {u"!\"§$%&/()=?", u"QWERTZUIOPÜ*", u"ASDFGHJKLÖÄ", u"YXCVBNM;:_"},
     {0, 0.5, 0.75, 2},
     u"",
     u""},
    {"en",
     {u"1234567890-", u"qwertyuiop'", u"asdfghjkl;", u"zxcvbnm,./"},
     {u"!@#$%^&*()_", u"QWERTYUIOP\"", u"ASDFGHJKL:", u"ZXCVBNM<>?"},
     {0, 0.5, 0.75, 2},
     u"",
     u""},
    // The Polish programmer's layout is QWERTY; its letters with AltGr stand here as keys of
    // their own, so that a finger reaches them without a chord.
    {"pl",
     {u"1234567890-", u"qwertyuiop'", u"asdfghjkl;", u"zxcvbnm,./"},
     {u"!@#$%^&*()_", u"QWERTYUIOP\"", u"ASDFGHJKL:", u"ZXCVBNM<>?"},
     {0, 0.5, 0.75, 2},
     u"ąćęłńóśźż",
     u"ĄĆĘŁŃÓŚŹŻ"},
    // Turkish Q: the dotless ı has I as its capital, the dotted i has İ.
    {"tr",
     {u"1234567890-", u"qwertyuıopğü", u"asdfghjklşi", u"zxcvbnmöç."},
     {u"!'^+%&/()=_", u"QWERTYUIOPĞÜ", u"ASDFGHJKLŞİ", u"ZXCVBNMÖÇ:"},
     {0, 0.5, 0.75, 2},
     u"",
     u""},
};

const KeyboardLayout &layoutOf(const QString &language)
{
    for (const KeyboardLayout &layout : kLayouts) {
        if (language == QLatin1String(layout.Language))
            return layout;
    }
    return kLayouts[0];
}

}  // namespace

TTouchKeyboard::TTouchKeyboard(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The keys' look is the board's own, whatever sheet the application carries.
    setStyleSheet(
        QStringLiteral("QPushButton { color: #101010; border: 1px solid #505050; border-radius: 6px; padding: 0px;"
                       " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f4f4, stop:1 #c0c0c0); }"
                       "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                       " stop:0 #a0a0a0, stop:1 #d8d8d8); }"
                       "QPushButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                       " stop:0 #9fc3ff, stop:1 #5d8fd8); }"));

    SetLayout(QStringLiteral("de"));
}

TTouchKeyboard::~TTouchKeyboard() = default;

void TTouchKeyboard::SetLayout(const QString &language)
{
    const QString chosen = QString::fromLatin1(layoutOf(language).Language);
    if (chosen == m_layout)
        return;
    m_layout = chosen;
    // Later, not now: the old keys may be on the stack of the event that changes the layout.
    for (const KeyCap &key : m_keys) {
        key.button->hide();
        key.button->deleteLater();
    }
    m_keys.clear();
    m_shift = false;
    BuildKeys();
    UpdateCaptions();
    LayoutKeys();
    for (const KeyCap &key : m_keys)
        key.button->show();
}

void TTouchKeyboard::BuildKeys()
{
    const KeyboardLayout &layout = layoutOf(m_layout);
    const auto text = [](const char16_t *signs) { return QString::fromUtf16(signs); };
    AddRow(0, layout.Indent[0], text(layout.Lower[0]), text(layout.Upper[0]));
    AddKey(Role::Backspace, QString(), QString(), 11, 0, 3);
    AddRow(1, layout.Indent[1], text(layout.Lower[1]), text(layout.Upper[1]));
    AddRow(2, layout.Indent[2], text(layout.Lower[2]), text(layout.Upper[2]));
    AddKey(Role::Enter, QString(), QString(), 11.75, 2, kColumns - 11.75);
    AddKey(Role::Shift, QString(), QString(), 0, 3, 2);
    AddRow(3, layout.Indent[3], text(layout.Lower[3]), text(layout.Upper[3]));
    AddKey(Role::Shift, QString(), QString(), 12, 3, 2);
    const QString besideLower = text(layout.BesideSpaceLower);
    if (besideLower.isEmpty()) {
        AddKey(Role::Space, QStringLiteral(" "), QStringLiteral(" "), 3, 4, 8);
        return;
    }
    // Five letters left of a space bar of four keys, the rest right of it.
    const QString besideUpper = text(layout.BesideSpaceUpper);
    constexpr int kLeft = 5;
    constexpr double kSpaceWidth = 4;
    for (int i = 0; i < besideLower.size(); ++i) {
        const double column = i < kLeft ? i : i + kSpaceWidth;
        AddKey(Role::Sign, besideLower.mid(i, 1), besideUpper.mid(i, 1), column, 4, 1);
    }
    AddKey(Role::Space, QStringLiteral(" "), QStringLiteral(" "), kLeft, 4, kSpaceWidth);
}

void TTouchKeyboard::AddRow(int row, double indent, const QString &lower, const QString &upper)
{
    for (int i = 0; i < lower.size(); ++i)
        AddKey(Role::Sign, lower.mid(i, 1), upper.mid(i, 1), indent + i, row, 1);
}

void TTouchKeyboard::AddKey(Role role, const QString &lower, const QString &upper, double column, int row, double width)
{
    auto *button = new QPushButton(this);
    // A key must never pull the focus away from the field being typed into.
    button->setFocusPolicy(Qt::NoFocus);
    switch (role) {
        case Role::Sign:
            button->setObjectName(QStringLiteral("Key_") + lower);
            break;
        case Role::Shift:
            button->setObjectName(QStringLiteral("Key_Shift"));
            button->setCheckable(true);
            break;
        case Role::Backspace:
            button->setObjectName(QStringLiteral("Key_Backspace"));
            button->setAutoRepeat(true);
            break;
        case Role::Enter:
            button->setObjectName(QStringLiteral("Key_Enter"));
            break;
        case Role::Space:
            button->setObjectName(QStringLiteral("Key_Space"));
            break;
    }
    m_keys.append({role, lower, upper, column, row, width, button});
    const int index = m_keys.size() - 1;
    // clicked, not pressed: a finger that slides off a key types nothing.
    connect(button, &QPushButton::clicked, this, [this, index] { Pressed(m_keys.at(index)); });
}

QPushButton *TTouchKeyboard::Key(const QString &signOrName) const
{
    for (const KeyCap &key : m_keys) {
        if (key.role == Role::Sign && key.lower == signOrName)
            return key.button;
        if (key.button->objectName() == QStringLiteral("Key_") + signOrName)
            return key.button;
    }
    return nullptr;
}

void TTouchKeyboard::SetShiftActive(bool active)
{
    m_shift = active;
    UpdateCaptions();
}

void TTouchKeyboard::Pressed(const KeyCap &key)
{
    switch (key.role) {
        case Role::Shift:
            SetShiftActive(!m_shift);
            return;
        case Role::Backspace:
            SendKey(Qt::Key_Backspace, QString(), Qt::NoModifier);
            return;
        case Role::Enter:
            SendKey(Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
            return;
        case Role::Space:
            SendKey(Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
            return;
        case Role::Sign:
            break;
    }
    const bool shifted = m_shift;
    const QString text = shifted ? key.upper : key.lower;
    // Qt names a sign's key by its capital (Key_A, Key_Udiaeresis, Key_ssharp, Key_Exclam).
    const int qtKey = text.at(0).toUpper().unicode();
    if (shifted)
        SetShiftActive(false);
    SendKey(qtKey, text, shifted ? Qt::ShiftModifier : Qt::NoModifier);
}

void TTouchKeyboard::SendKey(int qtKey, const QString &text, Qt::KeyboardModifiers modifiers)
{
    // The keyboard's own window may not be the active one (no window manager, or a
    // notice on top), so the focus of this window is the next best target.
    QPointer<QWidget> target = QApplication::focusWidget();
    if (!target)
        target = window()->focusWidget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    // The press may have hidden or destroyed the field (Enter ends a name entry).
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

void TTouchKeyboard::UpdateCaptions()
{
    for (const KeyCap &key : m_keys) {
        switch (key.role) {
            case Role::Sign: {
                QString caption = m_shift ? key.upper : key.lower;
                // A lone "&" would be read as a mnemonic marker.
                caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
                key.button->setText(caption);
                break;
            }
            case Role::Shift:
                key.button->setText(QStringLiteral("⇧"));
                key.button->setChecked(m_shift);
                break;
            case Role::Backspace:
                key.button->setText(QStringLiteral("←"));
                break;
            case Role::Enter:
                key.button->setText(kEnterCaption);
                break;
            case Role::Space:
                key.button->setText(QString());
                break;
        }
    }
}

void TTouchKeyboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutKeys();
}

void TTouchKeyboard::LayoutKeys()
{
    const double unit = (width() - kGap) / kColumns;
    const double rowHeight = (height() - kGap) / double(kRows);
    QFont font = this->font();
    font.setPixelSize(qMax(8, int(rowHeight * 0.38)));
    for (const KeyCap &key : m_keys) {
        const int left = kGap + qRound(key.column * unit);
        const int top = kGap + qRound(key.row * rowHeight);
        const int right = kGap + qRound((key.column + key.width) * unit) - kGap;
        const int bottom = kGap + qRound((key.row + 1) * rowHeight) - kGap;
        key.button->setGeometry(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        key.button->setFont(font);
    }
}

void TTouchKeyboard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, kGrey);
    gradient.setColorAt(1, kSilver);
    painter.fillRect(rect(), gradient);
}
