#include "platform/widgets/TouchKeyboard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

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
    for (const char *key : {"Shift", "m", "ü", "l", "l", "e", "r", "Space", "ß"})
        Tap(QString::fromUtf8(key));
    EXPECT_EQ(edit->text(), QStringLiteral("Müller ß"));
    // The keys never took the focus away from the field.
    EXPECT_EQ(window.focusWidget(), edit);

    Tap(QStringLiteral("Backspace"));
    EXPECT_EQ(edit->text(), QStringLiteral("Müller "));
}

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
    Tap(QStringLiteral("Enter"));
    EXPECT_TRUE(returnPressed);
    ASSERT_FALSE(recorder.keys.empty());
    EXPECT_EQ(recorder.keys.front().key, Qt::Key_Return);
}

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
    edit->setMaxLength(3);
    for (const char *key : {"a", "b", "c", "d"})
        Tap(QString::fromUtf8(key));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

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
