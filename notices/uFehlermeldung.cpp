#include "notices/uFehlermeldung.h"

TFehlermeldung *Fehlermeldung = nullptr;

TFehlermeldung::TFehlermeldung(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Fehlermeldung"));
    setWindowFlag(Qt::FramelessWindowHint);
}

TFehlermeldung::~TFehlermeldung() = default;

void TFehlermeldung::Start(const QString &, const QString &, const QString &) {}
