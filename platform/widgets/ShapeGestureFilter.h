#pragma once
// Watches the strokes that a person draws anywhere on one window (mouse or one finger)
// and reports the shapes and swipes among them. It only listens: presses and moves go on
// to the controls as always, and a tap is passed on untouched. Only the release that ends
// a recognised gesture is turned into a release beside the control, so that a button or
// photo under the finger does not count the gesture as a click.

#include "platform/ShapeGestures.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QMouseEvent;
class QTouchEvent;

class TShapeGestureFilter : public QObject {
    Q_OBJECT
public:
    explicit TShapeGestureFilter(QObject *parent = nullptr);
    ~TShapeGestureFilter() override;

    // Follows every stroke on window and on all its children, also those made later.
    void Attach(QWidget *window);
    void Detach();
    QWidget *Window() const { return m_window; }

signals:
    // A square or a curlicue was drawn.
    void shapeRecognized(ShapeKind kind);
    // A clear one-finger swipe to the left (−1) or to the right (+1).
    void horizontalSwipe(int direction);
    // Any of the gestures above; emitted first, before the specific signal.
    void gestureEvent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Source { None, Mouse, Touch };

    bool Belongs(QWidget *widget) const;
    bool HandleMouse(QWidget *receiver, QMouseEvent *event);
    void HandleTouch(QTouchEvent *event);
    void Begin(Source source, QPointF globalPoint);
    void Extend(QPointF globalPoint);
    // Classifies the finished stroke; true when it was a gesture (signals come later).
    bool Finish(QPointF globalPoint, ShapeKind &shape, int &swipe);
    void Report(ShapeKind shape, int swipe);
    void Reset();

    QPointer<QWidget> m_window;
    Source m_source = Source::None;
    StrokePath m_path;
    double m_farthest = 0;  // how far the stroke got from its start, to tell a tap
    bool m_sendingCancel = false;
    bool m_multiTouch = false;  // more than one finger down since the touch began
};
