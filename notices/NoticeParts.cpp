/*
 * Builds the parts the notice windows share. Colour panels and labels get style sheets of their
 * own that name exact colours, and a panel's opacity sits on one graphics effect that is made once
 * and then reused. PanelLabels records each label's design place and look when Make creates it, so
 * LayOut can rescale from the design values on every call. TNoticePicture fits its SVG into a box
 * in proportion, both when it paints and when Render makes an image that callers can turn into a
 * mask.
 */
#include "notices/NoticeParts.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QSvgRenderer>

#include <algorithm>

namespace Notices {

namespace {

// Writes only red, green and blue, so any alpha of the colour is dropped; QColor(255, 255, 128)
// becomes rgb(255, 255, 128).
QString CssColour(const QColor &colour)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// Quotes each family so that names with spaces stay whole: Tahoma and DejaVu Sans become "Tahoma",
// "DejaVu Sans". An empty list gives an empty string.
QString CssFamilies(const QStringList &families)
{
    QStringList quoted;
    for (const QString &family : families)
        quoted << QLatin1Char('"') + family + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// The look by a style sheet of the label's own, so the station's dark application sheet
// cannot repaint it.
void Style(QLabel *label, const LabelLook &look, int pixelSize)
{
    // The widget's own font is set to the same family, size and weight as the sheet, so the two
    // agree.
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
}

}  // namespace

QFrame *MakeColourPanel(QWidget *parent, const QString &name, const QColor &colour)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    // Selected by name so the colour does not run down into the labels on the panel.
    panel->setStyleSheet(QStringLiteral("#%1 { background-color: %2; border: none; }").arg(name, CssColour(colour)));
    return panel;
}

void SetPanelOpacity(QWidget *panel, int opacity)
{
    // An existing opacity effect is reused, so repeated calls adjust one effect. The 0..255 scale
    // maps to 0.0..1.0; 160 gives about 0.63.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(panel);
        panel->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity / 255.0);
}

int PanelOpacity(const QWidget *panel)
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(panel->graphicsEffect());
    // A panel without an opacity effect counts as fully opaque. The round trip holds: 160 is
    // stored as 160/255 and reads back as 160.
    return effect ? qRound(effect->opacity() * 255) : 255;
}

QLabel *PanelLabels::Make(QWidget *panel, const QString &name, QPoint designTopLeft, const LabelLook &look)
{
    auto *label = new QLabel(panel);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);  // error texts may quote names and values
    // The design place and look are kept so that LayOut always starts from them and never from a
    // size already shrunk.
    m_entries.push_back(Entry{label, designTopLeft, look});
    Style(label, look, look.pixelSize);
    label->move(designTopLeft);
    label->adjustSize();
    return label;
}

void PanelLabels::LayOut(double scale)
{
    for (const Entry &e : m_entries) {
        // Design coordinates are scaled and rounded; at scale 1.5 the place (11, 37) becomes (17,
        // 56). On a panel 273 wide with x at 11, room is 251.
        const QPoint place(qRound(e.designTopLeft.x() * scale), qRound(e.designTopLeft.y() * scale));
        // As far from the panel's right edge as the label's left end is from its left one.
        const int room = e.label->parentWidget()->width() - 2 * place.x();
        // Starts at the design size times the scale and steps down one pixel at a time until the
        // label fits the room or reaches 1 pixel. At scale 0.5 a 16-pixel title starts at 8. A
        // room of zero or less stops only at size 1.
        int pixelSize = std::max(1, qRound(e.look.pixelSize * scale));
        for (;;) {
            Style(e.label, e.look, pixelSize);
            e.label->move(place);
            e.label->adjustSize();
            if (e.label->width() <= room || pixelSize <= 1)
                break;
            --pixelSize;
        }
    }
}

void MaskToPanels(QWidget *layer, const QList<QWidget *> &panels)
{
    // Joins each panel's rectangle in the layer's coordinates; mapTo also handles panels nested
    // below the layer's direct children. The mask follows the panels only when this is called
    // again after they move or resize.
    QRegion visible;
    for (const QWidget *panel : panels)
        visible += QRect(panel->mapTo(layer, QPoint(0, 0)), panel->size());
    layer->setMask(visible);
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
    // Without a default size the SVG takes the box's size and fills it. Scaling keeps the aspect:
    // a 2:1 picture in an 80x80 box becomes 80x40, and AlignVCenter then puts its top at 20.
    // Without a centring or right/bottom flag it sits at the left or top.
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
    // Filled transparent first, so that without a picture the whole image is transparent and its
    // alpha mask is empty.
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
    // Only a left press arms a click; a press of any other button disarms it.
    m_pressedInside = event->button() == Qt::LeftButton;
    event->accept();
}

void TNoticePicture::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release on the picture, as on any button.
    const bool click = m_pressedInside && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Disarmed on every release, so a later release without a new press emits nothing.
    m_pressedInside = false;
    event->accept();
    if (click)
        emit clicked();
}

void TNoticePicture::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers a double tap as press, release, double click, release; clearing the press here
    // keeps that last release from also emitting clicked.
    m_pressedInside = false;
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}
