#include "contacts/ufdmDB_Key.h"

#include "config/uFDM.h"

TfdmDB_Key *fdmDB_Key = nullptr;

TfdmDB_Key::TfdmDB_Key(QObject *parent)
    : QObject(parent), quDB_Key(new TMyQuery(FDM->MyCon, this)), quSpeichern(new TMyQuery(FDM->MyCon, this))
{
    setObjectName(QStringLiteral("fdmDB_Key"));
    quDB_Key->setObjectName(QStringLiteral("quDB_Key"));
    quSpeichern->setObjectName(QStringLiteral("quSpeichern"));
}
