/*
 * Builds a red error overlay from a grey shadow panel, a red panel, a clickable cross and five
 * labels, all placed in design coordinates through m_scaler. Start fills the three variable texts,
 * shows the layer in front and lays it out again. LayOut scales, keeps the cross above the labels
 * and masks the layer to the two panels. Tapping or double-tapping the cross hides the layer and
 * emits closed.
 */
#include "notices/uFehlermeldung.h"

#include <QFrame>
#include <QLabel>

TFehlermeldung *Fehlermeldung = nullptr;

namespace {

const QColor kMessageRed(255, 60, 60);
const QColor kShadowGrey(36, 36, 36);
constexpr int kOpacity = 240;

Notices::LabelLook Verdana(int pixelSize, bool bold)
{
    return {{QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")}, pixelSize, bold, Qt::black, kMessageRed};
}

}  // namespace

TFehlermeldung::TFehlermeldung()
{
    using namespace Notices;
    setObjectName(QStringLiteral("Fehlermeldung"));

    // The shadow is made first so that it lies behind the message panel.
    JvSecretPanel2 = MakeColourPanel(this, QStringLiteral("JvSecretPanel2"), kShadowGrey);
    // The shadow sits 11 right and 8 down of the panel and is larger, so it shows 16 units past
    // the panel's right and bottom edges (1321 against 1305, 705 against 689).
    m_scaler.Place(JvSecretPanel2, QRect(731, 456, 590, 249));
    JvSecretPanel1 = MakeColourPanel(this, QStringLiteral("JvSecretPanel1"), kMessageRed);
    m_scaler.Place(JvSecretPanel1, QRect(720, 448, 585, 241));
    SetPanelOpacity(JvSecretPanel2, kOpacity);
    SetPanelOpacity(JvSecretPanel1, kOpacity);

    Image1 = new TNoticePicture(QStringLiteral(":/pictures/cross_red.svg"), Qt::AlignLeft | Qt::AlignTop, JvSecretPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    m_scaler.Place(Image1, QRect(537, 16, 64, 44));
    Image1->setCursor(Qt::PointingHandCursor);
    connect(Image1, &TNoticePicture::clicked, this, &TFehlermeldung::Image1Click);
    connect(Image1, &TNoticePicture::doubleClicked, this, &TFehlermeldung::Image1DblClick);

    lbl0 = m_labels.Make(JvSecretPanel1, QStringLiteral("lbl0"), {11, 37}, Verdana(19, true));
    lblText1 = m_labels.Make(JvSecretPanel1, QStringLiteral("lblText1"), {11, 65}, Verdana(13, true));
    lblText2 = m_labels.Make(JvSecretPanel1, QStringLiteral("lblText2"), {11, 85}, Verdana(13, true));
    // Label1 and lblErrorcode share the row at 139, with the code starting at 148 so that it
    // follows "Fehlercode:".
    Label1 = m_labels.Make(JvSecretPanel1, QStringLiteral("Label1"), {13, 139}, Verdana(19, true));
    lblErrorcode = m_labels.Make(JvSecretPanel1, QStringLiteral("lblErrorcode"), {148, 139}, Verdana(19, false));
    setFixedTexts();
    // The cross stays on top of the labels, which are made after it.
    Image1->raise();
    LayOut();
}

TFehlermeldung::~TFehlermeldung() = default;

void TFehlermeldung::Start(const QString &Text1, const QString &Text2, const QString &Errorcode)
{
    // In the language spoken when the error happened (a measured person's).
    setFixedTexts();
    lblText1->setText(Text1);
    lblText2->setText(Text2);
    lblErrorcode->setText(Errorcode);
    // The texts are set before ShowInFront and LayOut, so the layout works with the new texts.
    ShowInFront();
    LayOut();
}

int TFehlermeldung::Opacity() const
{
    // Both panels were given kOpacity, so the red panel's value stands for both.
    return Notices::PanelOpacity(JvSecretPanel1);
}

void TFehlermeldung::LayOut()
{
    m_scaler.Apply(this);
    m_labels.LayOut(m_scaler.Scale());
    Image1->raise();
    // Limits the layer's input region to the shapes of the two panels.
    Notices::MaskToPanels(this, {JvSecretPanel2, JvSecretPanel1});
}

void TFehlermeldung::Image1Click()
{
    hide();
    emit closed();
}

void TFehlermeldung::Image1DblClick()
{
    hide();
    emit closed();
}

void TFehlermeldung::setFixedTexts()
{
    lbl0->setText(tr("Es ist ein Fehler aufgetreten!"));
    Label1->setText(tr("Fehlercode:"));
}
