/*
 * Shows an SVG or bitmap stretched to the widget's physical pixel size. Each source is rendered or
 * scaled once per size into a cache that all picture boxes share. SetPicture and SetPictureFile
 * only store the source and request a repaint; paintEvent does the drawing, and uses an image
 * decoded at exactly the right size as it is. Clicks are reported on release inside the box, and
 * double clicks as they arrive.
 */
#include "platform/widgets/PictureBox.h"

#include <QCache>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <functional>

namespace {

// Pictures as drawn at a control's size, shared by all controls: the 24 slots of the grid
// show the same placeholder, and the banner is the same at every repaint. Scaling or
// rendering them at every paint took several milliseconds on the screen's thread.
QCache<QString, QImage> &drawnPictures()
{
    // Cost is counted in bytes, so at most 16 MiB of drawn images are kept, and the least recently
    // used are dropped first.
    static QCache<QString, QImage> cache(16 * 1024 * 1024);  // cost in bytes
    return cache;
}

QImage drawnPicture(const QString &key, const QSize &size, const std::function<QImage()> &draw)
{
    QCache<QString, QImage> &cache = drawnPictures();
    // The size is part of the key, so each size is cached separately; for example, an SVG drawn at
    // 200 x 250 is kept as "svg:<path>@200x250".
    const QString sizedKey = key + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
    if (const QImage *kept = cache.object(sizedKey))
        return *kept;
    auto *image = new QImage(draw());
    // The copy is taken before insert because QCache takes ownership and may delete the image at
    // once if its cost exceeds the limit.
    const QImage drawn = *image;
    cache.insert(sizedKey, image, qMax<qsizetype>(1, image->sizeInBytes()));
    return drawn;
}

}  // namespace

TPictureBox *MakePicture(QWidget *parent, const QString &name, const QString &pictureFile)
{
    auto *box = new TPictureBox(parent);
    box->setObjectName(name);
    box->SetPictureFile(pictureFile);
    return box;
}

QImage RenderPicture(const QString &pictureFile, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Bitmaps are stretched to the size. SVGs are drawn into a transparent image, which stays
    // empty if the file cannot be parsed.
    if (!pictureFile.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return QImage(pictureFile).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QSvgRenderer renderer(pictureFile);
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return image;
}

void LoadPlaceholderPictures(QImage (&pictures)[3])
{
    const QSize size(200, 250);
    pictures[0] = RenderPicture(QStringLiteral(":/pictures/placeholder_male.svg"), size);
    pictures[1] = RenderPicture(QStringLiteral(":/pictures/placeholder_female.svg"), size);
    pictures[2] = RenderPicture(QStringLiteral(":/pictures/placeholder_neutral.svg"), size);
}

TPictureBox::TPictureBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
}

void TPictureBox::SetPicture(const QImage &image)
{
    m_image = image;
    m_svgPath.clear();
    update();
}

void TPictureBox::SetPictureFile(const QString &path)
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        m_svgPath = path;
        m_image = QImage();
    } else {
        m_image = QImage(path);
        m_svgPath.clear();
    }
    update();
}

void TPictureBox::paintEvent(QPaintEvent *)
{
    if (m_image.isNull() && m_svgPath.isEmpty())
        return;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // Example: a 100 x 125 box at ratio 2 draws a 200 x 250 image, tagged with that ratio so that
    // it covers the box's logical size.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    QImage drawn;
    if (!m_svgPath.isEmpty()) {
        drawn = drawnPicture(QStringLiteral("svg:") + m_svgPath, pixels, [&] {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QSvgRenderer renderer(m_svgPath);
            renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
            QPainter svg(&image);
            svg.setRenderHint(QPainter::Antialiasing);
            renderer.render(&svg, QRectF(QPointF(), QSizeF(pixels)));
            return image;
        });
    } else if (m_image.size() == pixels) {
        drawn = m_image;  // a photo decoded at the slot's size
    } else {
        // cacheKey identifies the image data, so boxes showing the same QImage share one scaled
        // copy.
        drawn = drawnPicture(QStringLiteral("image:%1").arg(m_image.cacheKey()), pixels,
                             [&] { return m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); });
    }
    drawn.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(), drawn);
}

void TPictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the box counts, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(this);
}

void TPictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(this);
}
