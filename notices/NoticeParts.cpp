#include "notices/NoticeParts.h"

#include <QPalette>

#include <functional>

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QSvgRenderer>

namespace Notices {

void PrepareMessageWindow(QWidget *window, bool stayOnTop, const QColor &colourKey, int opacity)
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_TranslucentBackground);
    // Hiding a notice must never count as closing the station's last window.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    // The screen below keeps the keyboard focus (a guest may be typing a name).
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette colours = window->palette();
    colours.setColor(QPalette::Window, colourKey);
    window->setPalette(colours);
    window->setWindowOpacity(opacity / 255.0);
}

double DesignPixelScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || screen->devicePixelRatio() <= 0)
        return 1.0;
    return 1.0 / screen->devicePixelRatio();
}

QRect DesignRect(int left, int top, int width, int height, double scale)
{
    return QRect(qRound(left * scale), qRound(top * scale), qRound(width * scale), qRound(height * scale));
}

namespace {

QString CssColour(const QColor &colour)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString CssFamilies(const QStringList &families)
{
    QStringList quoted;
    for (const QString &family : families)
        quoted << QLatin1Char('"') + family + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

}  // namespace

QFrame *MakeColourPanel(QWidget *parent, const QString &name, const QRect &geometry, const QColor &colour)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setGeometry(geometry);
    // Selected by name so the colour does not run down into the labels on the panel.
    panel->setStyleSheet(QStringLiteral("#%1 { background-color: %2; border: none; }").arg(name, CssColour(colour)));
    return panel;
}

QLabel *MakeNoticeLabel(QWidget *parent, const QString &name, QPoint designTopLeft, const LabelLook &look, double scale)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);  // error texts may quote names and values
    const int pixelSize = qMax(1, qRound(look.pixelSize * scale));
    QFont font;
    font.setFamilies(look.families);
    font.setPixelSize(pixelSize);
    font.setBold(look.bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; font-family: %3;"
                                        " font-size: %4px; font-weight: %5; border: none; padding: 0px;"
                                        " margin: 0px; }")
                             .arg(CssColour(look.text), CssColour(look.background), CssFamilies(look.families))
                             .arg(pixelSize)
                             .arg(look.bold ? QStringLiteral("bold") : QStringLiteral("normal")));
    label->move(qRound(designTopLeft.x() * scale), qRound(designTopLeft.y() * scale));
    label->adjustSize();
    return label;
}

void SetLabelText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

void MaskToPanels(QWidget *window, const QList<QWidget *> &panels)
{
    QRegion visible;
    for (const QWidget *panel : panels)
        visible += QRect(panel->mapTo(window, QPoint(0, 0)), panel->size());
    window->setMask(visible);
}

namespace {
std::function<QRect()> g_centreArea;
}

void SetCentreArea(std::function<QRect()> area)
{
    g_centreArea = std::move(area);
}

void CentreOnMainWindow(QWidget *window)
{
    // The main window's place while it is up (as the station wired it), else the screen.
    QRect area = g_centreArea ? g_centreArea() : QRect();
    if (!area.isValid()) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->geometry();
    }
    QRect placed(QPoint(0, 0), window->size());
    placed.moveCenter(area.center());
    window->move(placed.topLeft());
}

}  // namespace Notices

TNoticePicture::TNoticePicture(const QString &resource, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_renderer(new QSvgRenderer(resource, this)), m_alignment(alignment)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

TNoticePicture::~TNoticePicture() = default;

bool TNoticePicture::HasPicture() const
{
    return m_renderer->isValid();
}

QRectF TNoticePicture::PictureRect(const QSize &box) const
{
    QSizeF natural = m_renderer->defaultSize();
    if (natural.isEmpty())
        natural = box;
    const QSizeF size = natural.scaled(box, Qt::KeepAspectRatio);
    qreal left = 0;
    qreal top = 0;
    if (m_alignment & Qt::AlignHCenter)
        left = (box.width() - size.width()) / 2;
    else if (m_alignment & Qt::AlignRight)
        left = box.width() - size.width();
    if (m_alignment & Qt::AlignVCenter)
        top = (box.height() - size.height()) / 2;
    else if (m_alignment & Qt::AlignBottom)
        top = box.height() - size.height();
    return QRectF(QPointF(left, top), size);
}

QImage TNoticePicture::Render(const QSize &size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (HasPicture()) {
        QPainter painter(&image);
        m_renderer->render(&painter, PictureRect(size));
    }
    return image;
}

void TNoticePicture::paintEvent(QPaintEvent *)
{
    if (!HasPicture())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer->render(&painter, PictureRect(size()));
}

void TNoticePicture::mousePressEvent(QMouseEvent *event)
{
    m_pressedInside = event->button() == Qt::LeftButton;
    event->accept();
}

void TNoticePicture::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release on the picture, as on any button.
    const bool click = m_pressedInside && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressedInside = false;
    event->accept();
    if (click)
        emit clicked();
}

void TNoticePicture::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pressedInside = false;
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}
