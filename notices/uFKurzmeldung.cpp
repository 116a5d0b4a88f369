/*
 * Shows a short yellow message over a grey shadow panel for one second and then hides it. The
 * constructor builds the panels, the two labels and the green check, and already starts the
 * one-second timer, so a layer that is never started hides itself after a second. Start raises
 * both panels to the higher opacity, sets the texts, shows the layer in front and restarts the
 * timer. LayOut rescales, refits the labels and masks the layer to the two panels, so taps
 * elsewhere pass through.
 */
#include "notices/uFKurzmeldung.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>

TFKurzmeldung *FKurzmeldung = nullptr;

namespace {

const QColor kMessageYellow(255, 255, 128);
const QColor kShadowGrey(36, 36, 36);
// The design's opacity; the first message already raises it for good.
constexpr int kDesignOpacity = 160;
constexpr int kMessageOpacity = 230;
constexpr int kDisplayMilliseconds = 1000;

Notices::LabelLook Tahoma(int pixelSize, bool bold)
{
    return {{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, pixelSize, bold, Qt::black, kMessageYellow};
}

// A rectangle of the message's own design, placed where the centred message lies in the
// layer's design frame.
QRect InFrame(int left, int top, int width, int height)
{
    // Corner of the centred message in the design frame. Each panel is offset from it; the yellow
    // panel lies 10 right of it and 11 below.
    const QPoint corner((TWindowLayer::DesignWidth - TFKurzmeldung::MessageWidth) / 2,
                        (TWindowLayer::DesignHeight - TFKurzmeldung::MessageHeight) / 2);
    return QRect(corner.x() + left, corner.y() + top, width, height);
}

}  // namespace

TFKurzmeldung::TFKurzmeldung() : Timer1(new QTimer(this))
{
    using namespace Notices;
    setObjectName(QStringLiteral("FKurzmeldung"));

    JvSecretPanel2 = MakeColourPanel(this, QStringLiteral("JvSecretPanel2"), kShadowGrey);
    // The shadow is made first so that the yellow panel stacks above it, leaving only an edge 11
    // right and 8 down showing.
    m_scaler.Place(JvSecretPanel2, InFrame(21, 19, 272, 89));
    JvSecretPanel1 = MakeColourPanel(this, QStringLiteral("JvSecretPanel1"), kMessageYellow);
    m_scaler.Place(JvSecretPanel1, InFrame(10, 11, 273, 89));
    SetPanelOpacity(JvSecretPanel2, kDesignOpacity);
    SetPanelOpacity(JvSecretPanel1, kDesignOpacity);

    Image1 = new TNoticePicture(QStringLiteral(":/pictures/check_green.svg"), Qt::AlignLeft | Qt::AlignTop, JvSecretPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Placed in the yellow panel's own coordinates, not through InFrame.
    m_scaler.Place(Image1, QRect(185, 25, 80, 40));

    lbl0 = m_labels.Make(JvSecretPanel1, QStringLiteral("lbl0"), {11, 37}, Tahoma(16, true));
    lbl1 = m_labels.Make(JvSecretPanel1, QStringLiteral("lbl1"), {11, 65}, Tahoma(13, false));
    // The labels were created after the picture and would cover it otherwise.
    Image1->raise();
    LayOut();

    Timer1->setInterval(kDisplayMilliseconds);
    connect(Timer1, &QTimer::timeout, this, &TFKurzmeldung::Timer1Timer);
    Timer1->start();
}

TFKurzmeldung::~TFKurzmeldung() = default;

void TFKurzmeldung::Start(const QString &Titel, const QString &Text1)
{
    // Off and on again, so that a second message gets its full second.
    Timer1->stop();
    Notices::SetPanelOpacity(JvSecretPanel2, kMessageOpacity);
    Notices::SetPanelOpacity(JvSecretPanel1, kMessageOpacity);
    lbl0->setText(Titel);
    lbl1->setText(Text1);
    ShowInFront();
    LayOut();
    Timer1->start();
}

int TFKurzmeldung::Opacity() const
{
    return Notices::PanelOpacity(JvSecretPanel1);
}

void TFKurzmeldung::LayOut()
{
    m_scaler.Apply(this);
    m_labels.LayOut(m_scaler.Scale());
    Image1->raise();
    // Rebuilt after the scaler has moved the panels, because the mask uses their current
    // rectangles.
    Notices::MaskToPanels(this, {JvSecretPanel2, JvSecretPanel1});
}

void TFKurzmeldung::Timer1Timer()
{
    // Stopped so that it fires once per message; Start starts it again.
    Timer1->stop();
    hide();
}
