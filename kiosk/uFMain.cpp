#include "kiosk/uFMain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

TFMain *FMain = nullptr;

TFMain::TFMain(QWidget *parent) : QWidget(parent), Timer1(new QTimer(this)), Timer2(new QTimer(this))
{
    setObjectName(QStringLiteral("FMain"));
    setWindowFlag(Qt::FramelessWindowHint);
    Timer1->setInterval(1000);
    Timer2->setInterval(1000);
}

TFMain::~TFMain() = default;

void TFMain::ShowMainWindow()
{
    // Without a window manager a full-screen request keeps the natural size, so the
    // geometry is set to the screen first.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    showFullScreen();
}

void TFMain::Lade_MA_Abteilung(const QString &) {}
