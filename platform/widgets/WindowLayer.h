#pragma once
// Notices and boxes are drawn inside the station's full-screen window that is in front,
// as a layer over its controls, not as windows of their own. One window cannot place
// another under Wayland: move() does nothing there, and cage lays a window without a
// parent over the whole screen and one with a parent into its middle. A child lies exactly
// over the window it belongs to, at its size, under X11, Wayland and cage alike.
//
// The layer covers the whole window; what it draws is designed in a frame of
// DesignWidth x DesignHeight pixels, scaled uniformly onto the window with its aspect kept
// and centred (bars where the screen's aspect differs): see Scale() and DesignOrigin().
// When the window it lies on goes (the measurement screen closes), the layer moves to the
// window in front then, so it stays up until it is closed.

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class TWindowLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1920;
    static constexpr int DesignHeight = 1080;

    // Made hidden, over host (the window in front, for a layer made to be shown at once:
    // its controls then belong to that window from the start), or over no window until
    // ShowInFront.
    explicit TWindowLayer(QWidget *host = nullptr);
    ~TWindowLayer() override;

    // Lays the layer over the window in front and shows it above that window's controls.
    // Called again after another window came to the front, it moves there.
    void ShowInFront();

    // The window the layer lies on; nullptr while it is a window of its own (no station
    // window is up: tests, or a box before the main window shows).
    QWidget *Host() const { return m_host; }

    // Design pixels to the layer's pixels, and where the design frame's corner lies.
    double Scale() const;
    QPoint DesignOrigin() const;

    // Which window is in front, as the station's wiring knows it (the measurement screen
    // or the check of the tester while up, else the main window); without it the active
    // window. A window that is not shown is never a host.
    static void SetFrontWindow(std::function<QWidget *()> front);
    static QWidget *FrontWindow();

    // Hidden, the layer leaves its window: a window that goes away never takes it along.
    void setVisible(bool visible) override;

protected:
    // The layer's size changed (its window's did): lay the content out for Scale().
    virtual void LayOut() {}

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachTo(QWidget *host);

    QPointer<QWidget> m_host;
    bool m_moving = false;  // reparenting hides the layer for a moment: not a close
};
