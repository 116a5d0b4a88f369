#include "notices/uFehlermeldung.h"

#include "notices/NoticeParts.h"

#include <QFrame>
#include <QLabel>

TFehlermeldung *Fehlermeldung = nullptr;

namespace {

const QColor kMessageRed(255, 60, 60);
const QColor kShadowGrey(36, 36, 36);
// The colour that the overlay's background used to be keyed out by; now the window is
// translucent and masked, and the colour only remains as the window's palette colour.
const QColor kColourKey(128, 128, 64);
constexpr int kOpacity = 240;

Notices::LabelLook Verdana(int pixelSize, bool bold)
{
    return {{QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")}, pixelSize, bold, Qt::black, kMessageRed};
}

}  // namespace

TFehlermeldung::TFehlermeldung(QWidget *parent) : QWidget(parent)
{
    using namespace Notices;
    setObjectName(QStringLiteral("Fehlermeldung"));
    PrepareMessageWindow(this, true, kColourKey, kOpacity);

    const double scale = DesignPixelScale();
    resize(DesignRect(0, 0, 1920, 1080, scale).size());

    // The shadow is made first so that it lies behind the message panel.
    JvSecretPanel2 = MakeColourPanel(this, QStringLiteral("JvSecretPanel2"), DesignRect(731, 456, 590, 249, scale), kShadowGrey);
    JvSecretPanel1 = MakeColourPanel(this, QStringLiteral("JvSecretPanel1"), DesignRect(720, 448, 585, 241, scale), kMessageRed);

    Image1 = new TNoticePicture(QStringLiteral(":/pictures/cross_red.svg"), Qt::AlignLeft | Qt::AlignTop, JvSecretPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(DesignRect(537, 16, 64, 44, scale));
    Image1->setCursor(Qt::PointingHandCursor);
    connect(Image1, &TNoticePicture::clicked, this, &TFehlermeldung::Image1Click);
    connect(Image1, &TNoticePicture::doubleClicked, this, &TFehlermeldung::Image1DblClick);

    lbl0 = MakeNoticeLabel(JvSecretPanel1, QStringLiteral("lbl0"), {11, 37}, Verdana(19, true), scale);
    lblText1 = MakeNoticeLabel(JvSecretPanel1, QStringLiteral("lblText1"), {11, 65}, Verdana(13, true), scale);
    lblText2 = MakeNoticeLabel(JvSecretPanel1, QStringLiteral("lblText2"), {11, 85}, Verdana(13, true), scale);
    Label1 = MakeNoticeLabel(JvSecretPanel1, QStringLiteral("Label1"), {13, 139}, Verdana(19, true), scale);
    lblErrorcode = MakeNoticeLabel(JvSecretPanel1, QStringLiteral("lblErrorcode"), {148, 139}, Verdana(19, false), scale);
    setFixedTexts();
    // The cross stays on top of the labels, which are made after it.
    Image1->raise();

    MaskToPanels(this, {JvSecretPanel2, JvSecretPanel1});
    Notices::CentreOnMainWindow(this);
}

TFehlermeldung::~TFehlermeldung() = default;

void TFehlermeldung::Start(const QString &Text1, const QString &Text2, const QString &Errorcode)
{
    // In the language spoken when the error happened (a measured person's).
    setFixedTexts();
    Notices::SetLabelText(lblText1, Text1);
    Notices::SetLabelText(lblText2, Text2);
    Notices::SetLabelText(lblErrorcode, Errorcode);
    Notices::MaskToPanels(this, {JvSecretPanel2, JvSecretPanel1});
    Notices::CentreOnMainWindow(this);
    show();
    raise();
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
    Notices::SetLabelText(lbl0, tr("Es ist ein Fehler aufgetreten!"));
    Notices::SetLabelText(Label1, tr("Fehlercode:"));
}
