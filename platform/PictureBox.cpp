/*
 * Turns picture files into images or a clickable widget. SVG files are drawn by QSvgRenderer
 * stretched to the target size, and other files are loaded as QImage. TPictureBox keeps one source
 * at a time, either an SVG path or a raster image, and reports left clicks and double clicks as
 * signals that carry the box itself.
 */
#include "platform/PictureBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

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
    // Raster pictures are stretched to exactly the given size, ignoring their aspect ratio. An
    // unreadable raster file yields a null image, while an unreadable SVG yields the transparent
    // image filled above.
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_svgPath.isEmpty()) {
        // The SVG is parsed again on every paint and drawn at the widget's current size, so it
        // stays sharp when the widget is resized.
        QSvgRenderer renderer(m_svgPath);
        renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
        renderer.render(&painter, QRectF(rect()));
    } else if (!m_image.isNull()) {
        painter.drawImage(rect(), m_image);
    }
}

void TPictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the widget before the release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(this);
}

void TPictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(this);
}
