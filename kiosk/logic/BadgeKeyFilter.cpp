#include "kiosk/logic/BadgeKeyFilter.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// A little more than the longest pause within a reader's run.
constexpr int kSendOnAfterMs = int(TBadgeReader::MaxGapMs) + 20;

// A key that may belong to a reader's run: one visible character, typed once.
bool mayBeBadge(const QKeyEvent &key)
{
    return !key.isAutoRepeat() && key.text().size() == 1 && key.text().at(0).isPrint() && !key.text().at(0).isSpace();
}

// Where the window system delivers a key first: the object with the focus, or without
// one, the window itself. Later deliveries of the same key (to the parents of a field
// that did not take it) are not looked at again.
bool firstReceiver(QObject *watched)
{
    if (QObject *focus = QGuiApplication::focusObject())
        return watched == focus;
    return watched->isWidgetType() && !watched->parent();
}

}  // namespace

TBadgeKeyFilter::TBadgeKeyFilter(QObject *parent) : QObject(parent)
{
    m_sendOn.setSingleShot(true);
    m_sendOn.setInterval(kSendOnAfterMs);
    connect(&m_sendOn, &QTimer::timeout, this, [this] { sendOnUnlessTheRunGoesOn(); });
}

TBadgeKeyFilter::~TBadgeKeyFilter() = default;

void TBadgeKeyFilter::sendOnUnlessTheRunGoesOn()
{
    // The station may have been busy while the reader typed (a repaint, a loaded machine):
    // keys the window system delivered meanwhile wait unread, and this timer came first.
    // They are read now; if the run goes on with them, it is still a reader's.
    const quint64 before = m_keysSeen;
    QCoreApplication::processEvents();
    if (m_keysSeen != before || m_sendOn.isActive())
        return;
    m_reader.Reset();
    sendHeldOn();
}

void TBadgeKeyFilter::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        m_reader.Reset();
        sendHeldOn();
    }
}

bool TBadgeKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!m_enabled || m_replaying || (type != QEvent::KeyPress && type != QEvent::KeyRelease))
        return false;
    // The on-screen keyboard's keys are made here, not by a reader.
    if (!event->spontaneous() || !firstReceiver(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    return type == QEvent::KeyPress ? keyPressed(watched, key) : keyReleased(watched, key);
}

bool TBadgeKeyFilter::keyPressed(QObject *target, QKeyEvent *key)
{
    ++m_keysSeen;
    // The platform's time of the key where it has one: keys queued while the station was
    // busy still show the reader's pace.
    const qint64 at = key->timestamp() != 0 ? qint64(key->timestamp()) : Clock::MonotonicMs();
    const std::optional<QString> badge = m_reader.KeyPressed(key->key(), key->text(), key->isAutoRepeat(), at);
    if (badge) {
        dropHeld();
        m_swallowRelease = key->key();
        emit badgeRead(*badge);
        return true;
    }
    if (TBadgeReader::EndsRun(key->key(), key->text()) && m_reader.EndedTooLong()) {
        dropHeld();
        m_swallowRelease = key->key();
        emit badgeTooLong();
        return true;
    }
    // Shift within a run (a capital after the first character) belongs to the run: held
    // with it, in its place, or the keys before it would go on into the field.
    if (TBadgeReader::IsModifier(key->key()) && !m_held.empty()) {
        hold(target, key);
        m_sendOn.start();
        return true;
    }
    if (mayBeBadge(*key) && !m_reader.Run().isEmpty()) {
        // The run goes on (or begins with this key): held until it is clear what it is. A
        // run longer than any number stays held too and goes with its Enter.
        if (m_reader.Run().size() == 1)
            sendHeldOn();  // what was held belonged to an earlier run, now over
        hold(target, key);
        m_sendOn.start();
        return true;
    }
    // Anything else (Backspace, arrows, a lone Enter) ends the run: the held keys first.
    sendHeldOn();
    return false;
}

bool TBadgeKeyFilter::keyReleased(QObject *target, QKeyEvent *key)
{
    if (m_swallowRelease != 0 && key->key() == m_swallowRelease) {
        m_swallowRelease = 0;
        return true;
    }
    // A release keeps its place behind the presses held before it.
    if (m_held.empty())
        return false;
    hold(target, key);
    return true;
}

void TBadgeKeyFilter::hold(QObject *target, const QKeyEvent *key)
{
    m_held.push_back(HeldKey{target, std::unique_ptr<QEvent>(key->clone())});
}

void TBadgeKeyFilter::sendHeldOn()
{
    m_sendOn.stop();
    std::vector<HeldKey> held = std::move(m_held);
    m_held.clear();
    m_replaying = true;
    for (HeldKey &key : held) {
        if (key.target)
            QCoreApplication::sendEvent(key.target, key.event.get());
    }
    m_replaying = false;
}

void TBadgeKeyFilter::dropHeld()
{
    m_sendOn.stop();
    m_held.clear();
}
