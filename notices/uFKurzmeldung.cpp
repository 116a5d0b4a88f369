#include "notices/uFKurzmeldung.h"

TFKurzmeldung *FKurzmeldung = nullptr;

TFKurzmeldung::TFKurzmeldung(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FKurzmeldung"));
    setWindowFlag(Qt::FramelessWindowHint);
}

TFKurzmeldung::~TFKurzmeldung() = default;

void TFKurzmeldung::Start(const QString &, const QString &) {}
