#pragma once
// Building blocks shared by the notice windows: plain coloured panels, labels that paint
// their own background, a clickable picture, and the design-pixel geometry.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QSvgRenderer;

namespace Notices {

// The notice windows are drawn in 96-dpi design pixels and must keep that size on a
// dense screen, so every design length is multiplied by this factor (1 / device pixel
// ratio of the primary screen; 1 on an ordinary screen).
double DesignPixelScale();

// A borderless message window whose background (the colour key) is transparent: it never
// ends the station when hidden and never takes the focus from the screen below.
void PrepareMessageWindow(QWidget *window, bool stayOnTop, const QColor &colourKey, int opacity);

// A design rectangle turned into this screen's logical pixels.
QRect DesignRect(int left, int top, int width, int height, double scale);

// A borderless panel in one plain colour (what the windows' secret panels were).
QFrame *MakeColourPanel(QWidget *parent, const QString &name, const QRect &geometry, const QColor &colour);

struct LabelLook {
    QStringList families;  // first choice first; Qt falls back when it is missing
    int pixelSize = 13;
    bool bold = false;
    QColor text = Qt::black;
    QColor background;  // the panel's colour: the label paints its own background
};

// An auto-sized label at a design position. Its look is set by a style sheet of its own,
// so the station's dark application sheet cannot repaint it.
QLabel *MakeNoticeLabel(QWidget *parent, const QString &name, QPoint designTopLeft, const LabelLook &look, double scale);

// Sets the text and grows the label to it, as an auto-sized label does.
void SetLabelText(QLabel *label, const QString &text);

// Only the listed child rectangles of the window are seen and hit; everything else lets
// taps through to the window underneath (what the colour key did).
void MaskToPanels(QWidget *window, const QList<QWidget *> &panels);

// Puts the window's centre on the centre of the main window, or of the screen while the
// main window is not up.
void CentreOnMainWindow(QWidget *window);
// Where "the main window" is: an invalid rectangle while it is not shown.
void SetCentreArea(std::function<QRect()> area);

}  // namespace Notices

// A picture drawn from an SVG resource, kept in proportion inside its box. A missing or
// damaged file leaves the box empty instead of failing.
class TNoticePicture : public QWidget {
    Q_OBJECT
public:
    TNoticePicture(const QString &resource, Qt::Alignment alignment, QWidget *parent = nullptr);
    ~TNoticePicture() override;

    bool HasPicture() const;
    // The picture drawn at the given size (transparent where the picture is).
    QImage Render(const QSize &size) const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QRectF PictureRect(const QSize &box) const;

    QSvgRenderer *m_renderer;
    Qt::Alignment m_alignment;
    bool m_pressedInside = false;
};
