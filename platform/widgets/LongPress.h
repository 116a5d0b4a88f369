#pragma once
// A finger (or the mouse) held still on a control for HoldMs: the station's hidden way
// into what only a few may open. Moving further than a few pixels or letting go earlier
// is no long press.

#include <QObject>
#include <QPoint>

class QTimer;
class QWidget;

class TLongPress : public QObject {
    Q_OBJECT
public:
    static constexpr int HoldMs = 3000;
    static constexpr int MostMovePixels = 30;

    explicit TLongPress(QWidget *control);

signals:
    void longPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer *m_hold;
    QPoint m_pressedAt;
};
