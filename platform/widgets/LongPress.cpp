/*
 * Watches one control's mouse events and emits longPressed when a press lasts HoldMs without
 * moving more than MostMovePixels. The filter only observes, so the control still receives every
 * event.
 */
#include "platform/widgets/LongPress.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

// Parented to the control, so it is deleted along with it.
TLongPress::TLongPress(QWidget *control) : QObject(control), m_hold(new QTimer(this))
{
    m_hold->setSingleShot(true);
    m_hold->setInterval(HoldMs);
    connect(m_hold, &QTimer::timeout, this, &TLongPress::longPressed);
    control->installEventFilter(this);
}

bool TLongPress::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressedAt = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            m_hold->start();
            break;
        case QEvent::MouseMove:
            // This is Manhattan distance: moving 20 right and 15 down gives 35, which is over 30
            // and cancels.
            if ((static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_pressedAt).manhattanLength() > MostMovePixels)
                m_hold->stop();
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::Hide:
            m_hold->stop();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
