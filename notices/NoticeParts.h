#pragma once
// Building blocks shared by the notices: plain coloured panels, labels that paint their
// own background and fit their panel, a clickable picture.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QFrame;
class QLabel;
class QSvgRenderer;

namespace Notices {

// A borderless panel in one plain colour (what the windows' secret panels were).
QFrame *MakeColourPanel(QWidget *parent, const QString &name, const QColor &colour);

// Draws the panel and everything on it with this opacity (0..255), as the notice windows'
// alpha blending did.
void SetPanelOpacity(QWidget *panel, int opacity);
int PanelOpacity(const QWidget *panel);

struct LabelLook {
    QStringList families;  // first choice first; Qt falls back when it is missing
    int pixelSize = 13;
    bool bold = false;
    QColor text = Qt::black;
    QColor background;  // the panel's colour: the label paints its own background
};

// The labels of a notice panel, at design places and sizes. Each is sized to its text, as
// an auto-sized label; a text that would run past its panel's right edge gets smaller
// letters instead of being cut.
class PanelLabels {
public:
    QLabel *Make(QWidget *panel, const QString &name, QPoint designTopLeft, const LabelLook &look);
    // Places and sizes every label for this scale (design pixels to screen pixels).
    void LayOut(double scale);

private:
    struct Entry {
        QLabel *label;
        QPoint designTopLeft;
        LabelLook look;
    };
    std::vector<Entry> m_entries;
};

// Only the listed child rectangles of the layer are seen and hit; everything else lets
// taps through to the window underneath (what the colour key did).
void MaskToPanels(QWidget *layer, const QList<QWidget *> &panels);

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
