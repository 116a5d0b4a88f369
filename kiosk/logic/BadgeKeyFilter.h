#pragma once
// The badge reader at every window of the station. A reader types like a keyboard, into
// whichever field has the focus — the guest's name entry included. So every key the
// window system delivers passes here first: a key that may begin a reader's run is held
// back for a moment (TBadgeReader::MaxGapMs). If the next key follows within that moment
// it is held too; a run that ends in Enter is a badge, and its keys never reach the
// field. When no key follows in time (a person types), the held keys go on to where they
// were going, in their order, a few milliseconds late.
//
// Keys made by the station itself (the on-screen keyboard) are not the reader's and pass
// untouched, as does everything while the reader is switched off.

#include "kiosk/logic/BadgeReader.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QEvent;
class QKeyEvent;

class TBadgeKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit TBadgeKeyFilter(QObject *parent = nullptr);
    ~TBadgeKeyFilter() override;

    // Off: every key passes untouched (held keys go on at once).
    void SetEnabled(bool enabled);
    bool Enabled() const { return m_enabled; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A reader's run ended in Enter.
    void badgeRead(const QString &number);
    // A reader's run longer than any badge number was read and dropped.
    void badgeTooLong();

private:
    struct HeldKey {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };

    bool keyPressed(QObject *target, QKeyEvent *key);
    bool keyReleased(QObject *target, QKeyEvent *key);
    void hold(QObject *target, const QKeyEvent *key);
    void sendHeldOn();
    void dropHeld();
    void sendOnUnlessTheRunGoesOn();

    TBadgeReader m_reader;
    std::vector<HeldKey> m_held;
    QTimer m_sendOn;  // no key of a run for this long: a person typed
    bool m_enabled = false;
    bool m_replaying = false;
    quint64 m_keysSeen = 0;    // key presses looked at, to tell whether any came while waiting
    int m_swallowRelease = 0;  // the key whose release belongs to a badge's Enter
};
