#include "notices/uFKurzmeldung.h"

#include "notices/NoticeParts.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>

TFKurzmeldung *FKurzmeldung = nullptr;

namespace {

const QColor kMessageYellow(255, 255, 128);
const QColor kShadowGrey(36, 36, 36);
// Background colour of the design, keyed out; see the error overlay.
const QColor kColourKey(128, 128, 64);
// The design's opacity; the first message already raises it for good.
constexpr int kDesignOpacity = 160;
constexpr int kMessageOpacity = 230;
constexpr int kDisplayMilliseconds = 1000;

Notices::LabelLook Tahoma(int pixelSize, bool bold)
{
    return {{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, pixelSize, bold, Qt::black, kMessageYellow};
}

}  // namespace

TFKurzmeldung::TFKurzmeldung(QWidget *parent) : QWidget(parent), Timer1(new QTimer(this))
{
    using namespace Notices;
    setObjectName(QStringLiteral("FKurzmeldung"));
    PrepareMessageWindow(this, false, kColourKey, kDesignOpacity);

    const double scale = DesignPixelScale();
    resize(DesignRect(0, 0, 309, 119, scale).size());

    JvSecretPanel2 = MakeColourPanel(this, QStringLiteral("JvSecretPanel2"), DesignRect(21, 19, 272, 89, scale), kShadowGrey);
    JvSecretPanel1 = MakeColourPanel(this, QStringLiteral("JvSecretPanel1"), DesignRect(10, 11, 273, 89, scale), kMessageYellow);

    Image1 = new TNoticePicture(QStringLiteral(":/pictures/check_green.svg"), Qt::AlignLeft | Qt::AlignTop, JvSecretPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(DesignRect(185, 25, 80, 40, scale));

    lbl0 = MakeNoticeLabel(JvSecretPanel1, QStringLiteral("lbl0"), {11, 37}, Tahoma(16, true), scale);
    lbl1 = MakeNoticeLabel(JvSecretPanel1, QStringLiteral("lbl1"), {11, 65}, Tahoma(13, false), scale);
    Image1->raise();

    MaskToPanels(this, {JvSecretPanel2, JvSecretPanel1});
    Notices::CentreOnMainWindow(this);

    Timer1->setInterval(kDisplayMilliseconds);
    connect(Timer1, &QTimer::timeout, this, &TFKurzmeldung::Timer1Timer);
    Timer1->start();
}

TFKurzmeldung::~TFKurzmeldung() = default;

void TFKurzmeldung::Start(const QString &Titel, const QString &Text1)
{
    // Off and on again, so that a second message gets its full second.
    Timer1->stop();
    setWindowOpacity(kMessageOpacity / 255.0);
    Notices::SetLabelText(lbl0, Titel);
    Notices::SetLabelText(lbl1, Text1);
    Notices::MaskToPanels(this, {JvSecretPanel2, JvSecretPanel1});
    Notices::CentreOnMainWindow(this);
    show();
    raise();
    Timer1->start();
}

void TFKurzmeldung::Timer1Timer()
{
    Timer1->stop();
    hide();
}
