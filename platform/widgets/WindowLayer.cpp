#include "platform/widgets/WindowLayer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {
std::function<QWidget *()> g_front;
}

TWindowLayer::TWindowLayer(QWidget *host) : QWidget(host)
{
    // Where nothing is drawn the window below shows (and, with the mask the notices set,
    // takes the taps).
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Hiding a notice must never count as closing the station's last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    // As a window of its own, the screen below keeps the keyboard (a guest may be typing).
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (host)
        attachTo(host);
    else
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setVisible(false);
}

TWindowLayer::~TWindowLayer()
{
    if (m_host)
        m_host->removeEventFilter(this);
}

void TWindowLayer::SetFrontWindow(std::function<QWidget *()> front)
{
    g_front = std::move(front);
}

QWidget *TWindowLayer::FrontWindow()
{
    QWidget *front = g_front ? g_front() : nullptr;
    if (!front)
        return nullptr;
    front = front->window();
    // A layer that is a window of its own never carries another.
    if (!front->isVisible() || qobject_cast<TWindowLayer *>(front))
        return nullptr;
    return front;
}

void TWindowLayer::ShowInFront()
{
    attachTo(FrontWindow());
    show();
    raise();
}

void TWindowLayer::attachTo(QWidget *host)
{
    if (host == this)
        host = nullptr;
    m_moving = true;
    if (m_host && m_host != host)
        m_host->removeEventFilter(this);
    if (host) {
        if (parentWidget() != host)
            setParent(host, Qt::Widget);
        host->installEventFilter(this);
        setGeometry(host->rect());
    } else {
        if (parentWidget())
            setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // No station window is up: over the whole screen (X11 places it; a Wayland
        // compositor puts a window without parent over the whole screen anyway).
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(screen->geometry());
    }
    m_host = host;
    m_moving = false;
}

void TWindowLayer::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // At once: the window may be destroyed before the event loop turns again.
    if (!visible && !m_moving && m_host)
        attachTo(nullptr);
}

double TWindowLayer::Scale() const
{
    if (width() <= 0 || height() <= 0)
        return 1.0;
    return std::min(double(width()) / DesignWidth, double(height()) / DesignHeight);
}

QPoint TWindowLayer::DesignOrigin() const
{
    const double scale = Scale();
    return QPoint((width() - qRound(DesignWidth * scale)) / 2, (height() - qRound(DesignHeight * scale)) / 2);
}

void TWindowLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

bool TWindowLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && !m_moving) {
        if (event->type() == QEvent::Resize) {
            setGeometry(m_host->rect());
        } else if (event->type() == QEvent::Hide && !isHidden()) {
            // The window went (the measurement closed): the layer stays up, in front.
            QWidget *front = FrontWindow();
            if (front != m_host) {
                attachTo(front);
                show();
                raise();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
