#include "platform/widgets/ShapeGestureFilter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWindow>

#include <cmath>

TShapeGestureFilter::TShapeGestureFilter(QObject *parent) : QObject(parent) {}

TShapeGestureFilter::~TShapeGestureFilter()
{
    Detach();
}

void TShapeGestureFilter::Attach(QWidget *window)
{
    Detach();
    m_window = window;
    // On the application, because the events go to the child under the finger, and
    // children are made and destroyed all the time (the photo grid).
    if (qApp)
        qApp->installEventFilter(this);
}

void TShapeGestureFilter::Detach()
{
    if (qApp)
        qApp->removeEventFilter(this);
    m_window = nullptr;
    Reset();
}

bool TShapeGestureFilter::Belongs(QWidget *widget) const
{
    // Installed by hand on single widgets, the filter follows what it is given.
    if (!m_window)
        return true;
    return widget->window() == m_window;
}

bool TShapeGestureFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (m_sendingCancel)
        return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            break;
        default:
            return false;
    }
    if (auto *mouse = dynamic_cast<QMouseEvent *>(event)) {
        // The window-system window sees each mouse event before its widget does; only the
        // widget's copy counts.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !Belongs(widget))
            return false;
        return HandleMouse(widget, mouse);
    }
    // Touches usually reach only the window-system window: a control that does not take
    // touches gets them as mouse events. So the window's copy is the one to watch.
    auto *widget = qobject_cast<QWidget *>(watched);
    const bool ours = widget ? Belongs(widget) : (m_window && watched == static_cast<QObject *>(m_window->windowHandle()));
    if (ours)
        HandleTouch(static_cast<QTouchEvent *>(event));
    return false;
}

bool TShapeGestureFilter::HandleMouse(QWidget *receiver, QMouseEvent *event)
{
    // While two fingers are down, Qt still makes mouse events of the first one.
    if (m_multiTouch) {
        Reset();
        return false;
    }
    const QPointF point = event->globalPosition();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (event->button() == Qt::LeftButton)
                Begin(Source::Mouse, point);
            return false;
        case QEvent::MouseMove:
            if (m_source == Source::Mouse)
                Extend(point);
            return false;
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
    }
    if (m_source != Source::Mouse || event->button() != Qt::LeftButton)
        return false;

    ShapeKind shape = ShapeKind::None;
    int swipe = 0;
    if (!Finish(point, shape, swipe))
        return false;

    // The control under the finger gets its release far beside itself: it lets go of its
    // pressed state without counting a click.
    const QPointF beside(-100000, -100000);
    QMouseEvent cancel(QEvent::MouseButtonRelease, beside, receiver->mapToGlobal(beside), event->button(), event->buttons(),
                       event->modifiers(), event->pointingDevice());
    m_sendingCancel = true;
    QCoreApplication::sendEvent(receiver, &cancel);
    m_sendingCancel = false;
    Report(shape, swipe);
    return true;
}

void TShapeGestureFilter::HandleTouch(QTouchEvent *event)
{
    // Two fingers are a different matter (zoom, scroll); they end any stroke, and nothing
    // counts until every finger has left the screen.
    if (event->type() == QEvent::TouchBegin)
        m_multiTouch = false;
    if (event->points().size() != 1)
        m_multiTouch = true;
    const bool ignore = m_multiTouch || event->type() == QEvent::TouchCancel;
    if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel)
        m_multiTouch = false;
    if (ignore) {
        Reset();
        return;
    }
    const QPointF point = event->points().first().globalPosition();
    switch (event->type()) {
        case QEvent::TouchBegin:
            Begin(Source::Touch, point);
            return;
        case QEvent::TouchUpdate:
            if (m_source == Source::Touch)
                Extend(point);
            return;
        case QEvent::TouchEnd:
            if (m_source == Source::Touch) {
                ShapeKind shape = ShapeKind::None;
                int swipe = 0;
                if (Finish(point, shape, swipe))
                    Report(shape, swipe);
            }
            return;
        default:
            return;
    }
}

void TShapeGestureFilter::Begin(Source source, QPointF globalPoint)
{
    // A touch that no control takes comes back as mouse events; the mouse stroke then
    // replaces the touch stroke that began at the same point.
    m_source = source;
    m_path.assign(1, globalPoint);
    m_farthest = 0;
}

void TShapeGestureFilter::Extend(QPointF globalPoint)
{
    // A press that a parent sees again after its child ignored it adds no point.
    if (globalPoint == m_path.back())
        return;
    m_path.push_back(globalPoint);
    const QPointF travel = globalPoint - m_path.front();
    m_farthest = std::max(m_farthest, std::hypot(travel.x(), travel.y()));
}

bool TShapeGestureFilter::Finish(QPointF globalPoint, ShapeKind &shape, int &swipe)
{
    Extend(globalPoint);
    const StrokePath path = m_path;
    const double farthest = m_farthest;
    Reset();
    if (farthest < QApplication::startDragDistance())
        return false;  // a tap
    shape = ShapeGestures::Recognize(path);
    if (shape == ShapeKind::None)
        swipe = ShapeGestures::HorizontalSwipeDirection(path);
    return shape != ShapeKind::None || swipe != 0;
}

void TShapeGestureFilter::Report(ShapeKind shape, int swipe)
{
    // Listeners may open a modal question; by now the stroke is finished and forgotten.
    QPointer<TShapeGestureFilter> alive(this);
    emit gestureEvent();
    if (!alive)
        return;
    if (shape != ShapeKind::None)
        emit shapeRecognized(shape);
    else
        emit horizontalSwipe(swipe);
}

void TShapeGestureFilter::Reset()
{
    m_source = Source::None;
    m_path.clear();
    m_farthest = 0;
}
