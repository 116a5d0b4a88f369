#include "notices/uFEPA_Hinweis.h"

#include "notices/NoticeParts.h"

#include <QBitmap>
#include <QImage>
#include <QRegion>

TFEPA_Hinweis *FEPA_Hinweis = nullptr;

TFEPA_Hinweis::TFEPA_Hinweis(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FEPA_Hinweis"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    const double scale = Notices::DesignPixelScale();
    resize(Notices::DesignRect(0, 0, 1920, 1080, scale).size());
    setWindowState(Qt::WindowMaximized);

    Image1 = new TNoticePicture(QStringLiteral(":/pictures/epa_warning_sign.svg"), Qt::AlignCenter, this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    connect(Image1, &TNoticePicture::clicked, this, &TFEPA_Hinweis::Image1Click);
}

TFEPA_Hinweis::~TFEPA_Hinweis() = default;

void TFEPA_Hinweis::Image1Click()
{
    hide();
}

void TFEPA_Hinweis::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    MaskToPicture();
}

void TFEPA_Hinweis::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Image1->setGeometry(rect());
    if (isVisible())
        MaskToPicture();
}

void TFEPA_Hinweis::MaskToPicture()
{
    // The background around the sign lets taps through, as the colour key did. Without a
    // picture the whole window stays hit, so a tap can still close it.
    if (!Image1->HasPicture()) {
        clearMask();
        return;
    }
    const QImage picture = Image1->Render(size());
    setMask(QRegion(QBitmap::fromImage(picture.createAlphaMask())));
}
