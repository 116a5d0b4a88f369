#include "contacts/ufdmDB_Key.h"

#include "config/uFDM.h"

TfdmDB_Key *fdmDB_Key = nullptr;

TfdmDB_Key::TfdmDB_Key(QObject *parent)
    : QObject(parent), quDB_Key(new TMyQuery(FDM->MyCon, this)), quSpeichern(new TMyQuery(FDM->MyCon, this))
{
}
