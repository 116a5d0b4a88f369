#include "notices/uFEPA_Hinweis.h"

TFEPA_Hinweis *FEPA_Hinweis = nullptr;

TFEPA_Hinweis::TFEPA_Hinweis(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FEPA_Hinweis"));
    setWindowFlag(Qt::FramelessWindowHint);
}

TFEPA_Hinweis::~TFEPA_Hinweis() = default;
