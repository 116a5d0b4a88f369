#include "contacts/ufdmKontakt.h"

#include "config/uFDM.h"

TfdmKontakt *fdmKontakt = nullptr;

TfdmKontakt::TfdmKontakt(QObject *parent)
    : QObject(parent), quKontakt(new TMyQuery(FDM->MyCon, this)), quSpeichern(new TMyQuery(FDM->MyCon, this))
{
}
