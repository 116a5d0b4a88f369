/*
 * Tests TTouchKeyboard, an on-screen keyboard of push buttons that types into the focused widget
 * and never takes the focus itself. The fixture lays out a line edit above a 1569×521 keyboard and
 * gives the edit focus. KeyRecorder is installed on the edit, so every key event is logged before
 * the edit acts on it. Tap finds a key by its name through Key, while typeAsAPerson finds it by
 * its visible label and turns Shift on when a sign is missing. Tests cover event shape, one-shot
 * Shift, key sizes, length limits and per-language layouts with a German fallback.
 */
#include "platform/widgets/TouchKeyboard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A copy of each key event's fields, since the event is only lent to the filter for the length of
// the call.
struct SeenKey {
    QEvent::Type type;
    int key;
    QString text;
    Qt::KeyboardModifiers modifiers;
};

// Stands where the name field's own key handlers stand: it sees every key event first.
class KeyRecorder : public QObject {
public:
    std::vector<SeenKey> keys;

protected:
    // Always returns false, so the edit still handles every key; the recorder only watches.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            keys.push_back({event->type(), key->key(), key->text(), key->modifiers()});
        }
        return false;
    }
};

class TouchKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1569, 700);
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        keyboard = new TTouchKeyboard(&window);
        keyboard->setObjectName(QStringLiteral("TouchKeyboard1"));
        keyboard->setMinimumSize(1569, 521);
        layout->addWidget(edit);
        layout->addWidget(keyboard);
        edit->installEventFilter(&recorder);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        edit->setFocus();
    }

    // ASSERT_NE in a void helper returns from Tap only, so the calling test carries on after a
    // missing key.
    void Tap(const QString &key)
    {
        QPushButton *button = keyboard->Key(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    QWidget window;
    QLineEdit *edit = nullptr;
    TTouchKeyboard *keyboard = nullptr;
    KeyRecorder recorder;
};

}  // namespace

TEST_F(TouchKeyboardTest, TypesAGermanNameIntoTheFocusedField)
{
    // Shift capitalises only the m, and Space and ß follow, so the field reads "Müller ß".
    for (const char *key : {"Shift", "m", "ü", "l", "l", "e", "r", "Space", "ß"})
        Tap(QString::fromUtf8(key));
    EXPECT_EQ(edit->text(), QStringLiteral("Müller ß"));
    // The keys never took the focus away from the field.
    EXPECT_EQ(window.focusWidget(), edit);

    Tap(QStringLiteral("Backspace"));
    EXPECT_EQ(edit->text(), QStringLiteral("Müller "));
}

// Each tap sequence must yield exactly one press and one release, both with the same key code,
// text and modifiers. Enter carries "\r", and Backspace carries empty text.
TEST_F(TouchKeyboardTest, EveryKeyIsAPressAndAReleaseWithItsText)
{
    const struct {
        std::vector<const char *> taps;
        int key;
        const char *text;
        Qt::KeyboardModifiers modifiers;
    } table[] = {
        {{"a"}, Qt::Key_A, "a", Qt::NoModifier},
        {{"Shift", "a"}, Qt::Key_A, "A", Qt::ShiftModifier},
        {{"ä"}, Qt::Key_Adiaeresis, "ä", Qt::NoModifier},
        {{"Shift", "ö"}, Qt::Key_Odiaeresis, "Ö", Qt::ShiftModifier},
        {{"ß"}, Qt::Key_ssharp, "ß", Qt::NoModifier},
        {{"7"}, Qt::Key_7, "7", Qt::NoModifier},
        {{"Shift", "1"}, Qt::Key_Exclam, "!", Qt::ShiftModifier},
        {{"-"}, Qt::Key_Minus, "-", Qt::NoModifier},
        {{"Space"}, Qt::Key_Space, " ", Qt::NoModifier},
        {{"Enter"}, Qt::Key_Return, "\r", Qt::NoModifier},
        {{"Backspace"}, Qt::Key_Backspace, "", Qt::NoModifier},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.text);
        recorder.keys.clear();
        for (const char *tap : row.taps)
            Tap(QString::fromUtf8(tap));
        // Two events after Shift plus a letter means Shift sends no key event of its own; it only
        // sets the modifier and the text of the next key.
        ASSERT_EQ(recorder.keys.size(), 2u);
        EXPECT_EQ(recorder.keys[0].type, QEvent::KeyPress);
        EXPECT_EQ(recorder.keys[1].type, QEvent::KeyRelease);
        for (const SeenKey &seen : recorder.keys) {
            EXPECT_EQ(seen.key, row.key);
            EXPECT_EQ(seen.text, QString::fromUtf8(row.text));
            EXPECT_EQ(seen.modifiers, row.modifiers);
        }
    }
}

TEST_F(TouchKeyboardTest, EnterReachesTheFieldsKeyHandlerAsReturn)
{
    bool returnPressed = false;
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { returnPressed = true; });
    // Enter must arrive as Key_Return, since QLineEdit emits returnPressed only for that key.
    Tap(QStringLiteral("Enter"));
    EXPECT_TRUE(returnPressed);
    ASSERT_FALSE(recorder.keys.empty());
    EXPECT_EQ(recorder.keys.front().key, Qt::Key_Return);
}

// With Shift on, the q key's label shows Q; after one letter both the state and the label revert.
// A second Shift tap turns it off without typing anything.
TEST_F(TouchKeyboardTest, ShiftMakesOnlyTheNextLetterACapital)
{
    Tap(QStringLiteral("Shift"));
    EXPECT_TRUE(keyboard->ShiftActive());
    EXPECT_EQ(keyboard->Key(QStringLiteral("q"))->text(), QStringLiteral("Q"));
    Tap(QStringLiteral("q"));
    Tap(QStringLiteral("q"));
    EXPECT_EQ(edit->text(), QStringLiteral("Qq"));
    EXPECT_FALSE(keyboard->ShiftActive());
    EXPECT_EQ(keyboard->Key(QStringLiteral("q"))->text(), QStringLiteral("q"));
    // Pressed twice, shift lets go without typing.
    Tap(QStringLiteral("Shift"));
    Tap(QStringLiteral("Shift"));
    Tap(QStringLiteral("q"));
    EXPECT_EQ(edit->text(), QStringLiteral("Qqq"));
}

TEST_F(TouchKeyboardTest, LayoutHasTheGermanKeysAndTakesNoFocus)
{
    EXPECT_EQ(keyboard->Key(QStringLiteral("Enter"))->text(), QStringLiteral("   ENTER"));
    for (const char *key : {"ä", "ö", "ü", "ß", "z", "y", "0", "1", "Space", "Backspace", "Shift"})
        EXPECT_NE(keyboard->Key(QString::fromUtf8(key)), nullptr) << key;
    EXPECT_EQ(keyboard->focusPolicy(), Qt::NoFocus);
    const auto buttons = keyboard->findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const QPushButton *button : buttons) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->objectName().toStdString();
        // Big enough for a finger.
        EXPECT_GE(button->height(), 60) << button->objectName().toStdString();
        EXPECT_TRUE(keyboard->rect().contains(button->geometry())) << button->objectName().toStdString();
    }
}

TEST_F(TouchKeyboardTest, FieldLimitStillApplies)
{
    // The keys pass through the edit's own input handling, so its maximum length of 3 drops the d.
    edit->setMaxLength(3);
    for (const char *key : {"a", "b", "c", "d"})
        Tap(QString::fromUtf8(key));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

// The keyboard alone as a window, with nothing focused: a tap must not hand the focus to the key
// itself.
TEST(TouchKeyboard, WithoutAFocusedControlAKeyGoesNowhere)
{
    TTouchKeyboard keyboard;
    keyboard.resize(800, 300);
    keyboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keyboard));
    QPushButton *key = keyboard.Key(QStringLiteral("a"));
    QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
    EXPECT_EQ(keyboard.focusWidget(), nullptr);
}

namespace {

// Types a text the way a person does: a sign printed on a key is tapped; a capital is Shift,
// then the key that then shows it.
void typeAsAPerson(TTouchKeyboard &keyboard, const QString &text)
{
    // Only visible buttons whose object name starts with "Key_" count, so the result follows the
    // current Shift state through the labels.
    const auto visible = [&keyboard](const QString &sign) -> QPushButton * {
        for (QPushButton *button : keyboard.findChildren<QPushButton *>()) {
            if (button->isVisible() && button->text() == sign && button->objectName().startsWith(QLatin1String("Key_")))
                return button;
        }
        return nullptr;
    };
    for (const QChar c : text) {
        // A space has no sign of its own and goes through the named Space key.
        const QString sign = c == QLatin1Char(' ') ? QString() : QString(c);
        QPushButton *key = c == QLatin1Char(' ') ? keyboard.Key(QStringLiteral("Space")) : visible(sign);
        // When the plain labels lack the sign, Shift is switched on and the search runs again;
        // after the letter Shift lets go, as the one-shot Shift test shows.
        if (!key) {
            keyboard.SetShiftActive(true);
            key = visible(sign);
        }
        ASSERT_NE(key, nullptr) << "no key for " << sign.toStdString() << " on " << keyboard.Layout().toStdString();
        QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
    }
}

}  // namespace

// Each language's letters, small and capital, are on its layout, and a name in it arrives
// in the field as typed.
TEST_F(TouchKeyboardTest, EveryLanguagesLettersAreOnItsLayout)
{
    // Each row is typed twice: first all its special letters in both cases, then a name, and the
    // field must match each exactly.
    const struct {
        const char *language;
        const char *letters;
        const char *name;
    } table[] = {
        {"de", "äöüßÄÖÜ", "Jürgen Weiß-Öztürk"},
        {"en", "qwertyzQWERTYZ'", "Siobhan O'Brien"},
        {"pl", "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ", "Zażółć Gęślą-Jaźń"},
        {"tr", "çğıiöşüÇĞIİÖŞÜ", "Şükrü Ağaoğlu"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.language);
        // Layout must report the language just set, for every language with a layout of its own.
        keyboard->SetLayout(QString::fromLatin1(row.language));
        EXPECT_EQ(keyboard->Layout(), QString::fromLatin1(row.language));
        for (const QString &text : {QString::fromUtf8(row.letters), QString::fromUtf8(row.name)}) {
            edit->clear();
            typeAsAPerson(*keyboard, text);
            EXPECT_EQ(edit->text(), text);
        }
        // The keys of the layout all lie on the board and take no focus.
        for (const QPushButton *button : keyboard->findChildren<QPushButton *>()) {
            if (!button->isVisible())
                continue;
            EXPECT_TRUE(keyboard->rect().contains(button->geometry())) << button->objectName().toStdString();
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        }
        EXPECT_EQ(window.focusWidget(), edit);
    }
    // Turkish: the dotless ı has I as its capital, the dotted i has İ.
    keyboard->SetLayout(QStringLiteral("tr"));
    edit->clear();
    // Shift with ı gives I, Shift with i gives İ, and without Shift each types itself: "Iİıi".
    for (const char *key : {"Shift", "ı", "Shift", "i", "ı", "i"})
        Tap(QString::fromUtf8(key));
    EXPECT_EQ(edit->text(), QStringLiteral("Iİıi"));
    // A language without a layout of its own types German.
    keyboard->SetLayout(QStringLiteral("fr"));
    EXPECT_EQ(keyboard->Layout(), QStringLiteral("de"));
    EXPECT_NE(keyboard->Key(QStringLiteral("ß")), nullptr);
}
