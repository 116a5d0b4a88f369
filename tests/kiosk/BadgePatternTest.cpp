// The badge reader's filter against the key events of real readers and of xdotool, at
// real time: each event is sent when its moment has come, with the platform's time stamp
// of that moment, so the filter's own timer runs as at the door.
//
// The patterns (key, text, press/release, milliseconds from the first event):
//  - `xdotool key --delay 10 P 0 0 1 2 Return` and `xdotool type --delay 10 'P0012\n'`
//    as Qt received them under Xvfb and under cage (X11 backend): Shift goes down before P
//    and up before P's release; key sends a key every 5 to 6 ms, type every 2 to 3 ms;
//    type ends the line with the Linefeed key (text "\n"), not Return.
//  - A USB HID badge reader (keyboard boot protocol, low speed, interrupt endpoint polled
//    every 10 ms as such readers announce: lsusb "bInterval 10"): every report carries one
//    change, so a key goes down, 10 ms later up, the next down 10 ms after; a capital has
//    Shift in the modifier byte of the same report (evtest shows KEY_LEFTSHIFT and the key
//    with one time stamp, down and up alike); the number ends with KEY_ENTER, some readers
//    with KEY_KPENTER.
//  - The same reader at full speed (1 ms), a slow reader at 22 ms a key, a quick person,
//    and a reader's run that lacks its Enter.

#include "kiosk/logic/BadgeKeyFilter.h"

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeyEvent {
    bool press;
    int key;
    QString text;
    qint64 atMs;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct Pattern {
    const char *what;
    std::vector<KeyEvent> events;
    QString badge;  // the number read; empty: none
    QString field;  // what the focused field holds afterwards
};

int keyOf(QChar c)
{
    return c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode());
}

// As measured: xdotool key --delay 10 P 0 0 1 2 Return (Qt under Xvfb, Debian 12).
std::vector<KeyEvent> xdotoolKey()
{
    return {
        {true, Qt::Key_Shift, {}, 0, Qt::ShiftModifier},
        {true, Qt::Key_P, QStringLiteral("P"), 1, Qt::ShiftModifier},
        {false, Qt::Key_Shift, {}, 6},
        {false, Qt::Key_P, QStringLiteral("p"), 6},
        {true, Qt::Key_0, QStringLiteral("0"), 12},
        {false, Qt::Key_0, QStringLiteral("0"), 17},
        {true, Qt::Key_0, QStringLiteral("0"), 22},
        {false, Qt::Key_0, QStringLiteral("0"), 28},
        {true, Qt::Key_1, QStringLiteral("1"), 33},
        {false, Qt::Key_1, QStringLiteral("1"), 39},
        {true, Qt::Key_2, QStringLiteral("2"), 44},
        {false, Qt::Key_2, QStringLiteral("2"), 50},
        {true, Qt::Key_Return, QStringLiteral("\r"), 62},
        {false, Qt::Key_Return, QStringLiteral("\r"), 67},
    };
}

// As measured: xdotool type --delay 10 'P0012\n'. The line feed is the Linefeed key, which
// Qt knows by no key name: its key is the character's code.
std::vector<KeyEvent> xdotoolType()
{
    return {
        {true, Qt::Key_Shift, {}, 0, Qt::ShiftModifier},
        {true, Qt::Key_P, QStringLiteral("P"), 0, Qt::ShiftModifier},
        {false, Qt::Key_Shift, {}, 3},
        {false, Qt::Key_P, QStringLiteral("p"), 3},
        {true, Qt::Key_0, QStringLiteral("0"), 6},
        {false, Qt::Key_0, QStringLiteral("0"), 9},
        {true, Qt::Key_0, QStringLiteral("0"), 12},
        {false, Qt::Key_0, QStringLiteral("0"), 14},
        {true, Qt::Key_1, QStringLiteral("1"), 17},
        {false, Qt::Key_1, QStringLiteral("1"), 20},
        {true, Qt::Key_2, QStringLiteral("2"), 22},
        {false, Qt::Key_2, QStringLiteral("2"), 25},
        {true, 0x0a, QStringLiteral("\n"), 28},
        {false, 0x0a, QStringLiteral("\n"), 31},
    };
}

// A HID reader: one change a report, a report every pollMs; capitals with Shift in the
// same report; then the Enter key given.
std::vector<KeyEvent> hidReader(const QString &number, qint64 pollMs, int enterKey = Qt::Key_Return)
{
    std::vector<KeyEvent> events;
    qint64 at = 0;
    for (const QChar c : number) {
        const bool capital = c.isUpper();
        const Qt::KeyboardModifiers held = capital ? Qt::ShiftModifier : Qt::NoModifier;
        if (capital)
            events.push_back({true, Qt::Key_Shift, {}, at, Qt::ShiftModifier});
        events.push_back({true, keyOf(c), QString(c), at, held});
        at += pollMs;
        if (capital)
            events.push_back({false, Qt::Key_Shift, {}, at});
        events.push_back({false, keyOf(c), QString(c).toLower(), at});
        at += pollMs;
    }
    events.push_back({true, enterKey, QStringLiteral("\r"), at});
    events.push_back({false, enterKey, QStringLiteral("\r"), at + pollMs});
    return events;
}

// Press and release together, a key every gapMs; Enter after the last when enter.
std::vector<KeyEvent> typed(const QString &text, qint64 gapMs, bool enter)
{
    std::vector<KeyEvent> events;
    qint64 at = 0;
    for (const QChar c : text) {
        events.push_back({true, keyOf(c), QString(c), at});
        events.push_back({false, keyOf(c), QString(c), at + gapMs / 3});
        at += gapMs;
    }
    if (enter) {
        events.push_back({true, Qt::Key_Return, QStringLiteral("\r"), at});
        events.push_back({false, Qt::Key_Return, QStringLiteral("\r"), at + gapMs / 3});
    }
    return events;
}

const std::vector<Pattern> &patterns()
{
    static const std::vector<Pattern> table = {
        {"xdotool key --delay 10", xdotoolKey(), QStringLiteral("P0012"), QString()},
        {"xdotool type --delay 10", xdotoolType(), QStringLiteral("P0012"), QString()},
        {"HID reader, 10 ms a report", hidReader(QStringLiteral("0004711"), 10), QStringLiteral("0004711"), QString()},
        {"HID reader, Shift in the key's report", hidReader(QStringLiteral("AB-7c9"), 10), QStringLiteral("AB-7c9"), QString()},
        {"HID reader ending with the keypad's Enter", hidReader(QStringLiteral("1042"), 8, Qt::Key_Enter), QStringLiteral("1042"),
         QString()},
        {"HID reader at full speed, 1 ms", hidReader(QStringLiteral("P0012"), 1), QStringLiteral("P0012"), QString()},
        {"a slow reader, 22 ms a key", typed(QStringLiteral("1042"), 22, true), QStringLiteral("1042"), QString()},
        // People do type two keys within 80 ms; a whole number with Enter at that pace is
        // still a person.
        {"a quick person, 75 ms a key", typed(QStringLiteral("1042"), 75, true), QString(), QStringLiteral("1042")},
        {"a reader's run without its Enter", typed(QStringLiteral("1042"), 5, false), QString(), QStringLiteral("1042")},
        {"a person typing a capital after a small letter",
         {{true, Qt::Key_A, QStringLiteral("a"), 0},
          {false, Qt::Key_A, QStringLiteral("a"), 60},
          {true, Qt::Key_Shift, {}, 90, Qt::ShiftModifier},
          {true, Qt::Key_B, QStringLiteral("B"), 190, Qt::ShiftModifier},
          {false, Qt::Key_B, QStringLiteral("B"), 250, Qt::ShiftModifier},
          {false, Qt::Key_Shift, {}, 300}},
         QString(),
         QStringLiteral("aB")},
    };
    return table;
}

// More than this late, a key shows the test machine's stall rather than the pattern's
// pace: the send-on timer may have run out in between, as it should then.
constexpr qint64 kStallMs = 60;

struct Outcome {
    QStringList badges;
    QString field;
    bool stalled = false;
};

// Sends the pattern at its pace into the focused field, with the filter watching.
Outcome SendAtItsPace(const Pattern &pattern)
{
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto *field = new QLineEdit(&window);
    window.resize(400, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));

    TBadgeKeyFilter filter;
    filter.SetEnabled(true);
    qApp->installEventFilter(&filter);
    Outcome outcome;
    QObject::connect(&filter, &TBadgeKeyFilter::badgeRead, [&](const QString &number) { outcome.badges << number; });

    QElapsedTimer clock;
    clock.start();
    const quint64 stampBase = 1000000;
    qint64 lastSent = 0, lastAt = 0;
    for (const KeyEvent &e : pattern.events) {
        while (clock.elapsed() < e.atMs)
            QTest::qWait(int(std::max<qint64>(1, e.atMs - clock.elapsed())));
        const qint64 now = clock.elapsed();
        if (now - lastSent > kStallMs && e.atMs - lastAt <= kStallMs)
            outcome.stalled = true;
        QKeyEvent event(e.press ? QEvent::KeyPress : QEvent::KeyRelease, e.key, e.modifiers, e.text);
        event.setTimestamp(stampBase + quint64(e.atMs));
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(QApplication::focusWidget() ? QApplication::focusWidget() : field, &event);
        lastSent = clock.elapsed();
        lastAt = e.atMs;
    }
    // Longer than any send-on wait: what was held has gone on.
    QTest::qWait(400);
    qApp->removeEventFilter(&filter);
    outcome.field = field->text();
    return outcome;
}

}  // namespace

TEST(BadgePatterns, ReadersAndXdotoolAreBadgesPeopleAndRunsWithoutEnterAreNot)
{
    for (const Pattern &pattern : patterns()) {
        SCOPED_TRACE(pattern.what);
        Outcome outcome;
        // A run the machine stalled in the middle of is run again.
        for (int trial = 0; trial < 10; ++trial) {
            outcome = SendAtItsPace(pattern);
            if (!outcome.stalled)
                break;
        }
        ASSERT_FALSE(outcome.stalled) << "the test machine stalled in every trial";
        EXPECT_EQ(outcome.badges, pattern.badge.isEmpty() ? QStringList() : QStringList{pattern.badge});
        EXPECT_EQ(outcome.field, pattern.field) << "what reached the focused field";
    }
}
