#include "measurement/uMessung.h"

TFMessung *FMessung = nullptr;

TFMessung::TFMessung(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FMessung"));
    setWindowFlag(Qt::FramelessWindowHint);
}

TFMessung::~TFMessung() = default;

void TFMessung::Start(int) {}
