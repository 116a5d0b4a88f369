#pragma once
// A picture control: shows an image stretched to its size (without keeping the aspect
// ratio, like the original picture boxes), carries an integer Tag and reports clicks.

#include <QImage>
#include <QWidget>

class TPictureBox;

// A named picture control showing a picture file or resource.
TPictureBox *MakePicture(QWidget *parent, const QString &name, const QString &pictureFile);
// Renders a picture file (SVG or bitmap) into an image of the given size.
QImage RenderPicture(const QString &pictureFile, const QSize &size);
// The three placeholder photos of 200 x 250 (male, female, neutral person symbol).
void LoadPlaceholderPictures(QImage (&pictures)[3]);

class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget *parent = nullptr);

    void SetPicture(const QImage &image);
    // Loads a picture file or resource (SVG or bitmap), rendered at the control's size.
    void SetPictureFile(const QString &path);
    const QImage &Picture() const { return m_image; }
    bool HasPicture() const { return !m_image.isNull() || !m_svgPath.isEmpty(); }
    const QString &PictureFile() const { return m_svgPath; }

    int Tag = 0;

signals:
    void clicked(TPictureBox *sender);
    void doubleClicked(TPictureBox *sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    QString m_svgPath;
};
