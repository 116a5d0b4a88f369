#include "notices/uFEPA_Hinweis.h"

#include "notices/NoticeParts.h"

#include <QBitmap>
#include <QImage>
#include <QRegion>

TFEPA_Hinweis *FEPA_Hinweis = nullptr;

TFEPA_Hinweis::TFEPA_Hinweis()
{
    setObjectName(QStringLiteral("FEPA_Hinweis"));
    Image1 = new TNoticePicture(QStringLiteral(":/pictures/epa_warning_sign.svg"), Qt::AlignCenter, this);
    Image1->setObjectName(QStringLiteral("Image1"));
    m_scaler.Place(Image1, QRect(0, 0, DesignWidth, DesignHeight));
    connect(Image1, &TNoticePicture::clicked, this, &TFEPA_Hinweis::Image1Click);
    LayOut();
}

TFEPA_Hinweis::~TFEPA_Hinweis() = default;

void TFEPA_Hinweis::Image1Click()
{
    hide();
}

void TFEPA_Hinweis::LayOut()
{
    m_scaler.Apply(this);
    // The background around the sign lets taps through, as the colour key did. Without a
    // picture the whole layer stays hit, so a tap can still close it.
    if (!Image1->HasPicture() || Image1->size().isEmpty()) {
        clearMask();
        return;
    }
    const QImage picture = Image1->Render(Image1->size());
    QRegion sign(QBitmap::fromImage(picture.createAlphaMask()));
    setMask(sign.translated(Image1->pos()));
}
