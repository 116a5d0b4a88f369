#include "tests/support/TimedKeys.h"

#include "platform/Clock.h"

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace TimedKeys {

namespace {

qint64 g_last = 0;

qint64 nextStamp(qint64 gapMs)
{
    // The first key of a run comes no earlier than now; the others keep their gap exactly.
    g_last = std::max(g_last + gapMs, Clock::MonotonicMs());
    return g_last;
}

void send(QWidget *target, QEvent::Type type, int key, const QString &text, qint64 at)
{
    QKeyEvent event(type, key, Qt::NoModifier, text);
    event.setTimestamp(quint64(at));
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

}  // namespace

void Key(const Target &target, int key, const QString &text, qint64 gapMs)
{
    const qint64 at = nextStamp(gapMs);
    send(target(), QEvent::KeyPress, key, text, at);
    send(target(), QEvent::KeyRelease, key, text, at);
    // Keys without a stamp read the station's clock: it must not lie behind these.
    if (Clock::MonotonicMs() < g_last)
        Clock::AdvanceForTesting(g_last - Clock::MonotonicMs());
}

void Type(const Target &target, const QString &text, qint64 gapMs, bool enter)
{
    g_last = std::max(g_last, Clock::MonotonicMs() - gapMs);
    for (const QChar c : text) {
        const int key = c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode());
        Key(target, key, QString(c), gapMs);
    }
    if (enter)
        Key(target, Qt::Key_Return, QStringLiteral("\r"), gapMs);
}

}  // namespace TimedKeys
