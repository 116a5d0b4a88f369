/*
 * Builds the key store's data module on the given connection: two queries, each parented to the
 * module so they are destroyed with it, and each given a name.
 */
#include "contacts/ufdmDB_Key.h"

#include "config/uFDM.h"

// Each thread has its own pointer, and it stays null until code on that thread assigns one.
thread_local TfdmDB_Key *fdmDB_Key = nullptr;

TfdmDB_Key::TfdmDB_Key(QObject *parent) : TfdmDB_Key(FDM->MyCon, parent) {}

TfdmDB_Key::TfdmDB_Key(TMyConnection *connection, QObject *parent)
    : QObject(parent), quDB_Key(new TMyQuery(connection, this)), quSpeichern(new TMyQuery(connection, this))
{
    setObjectName(QStringLiteral("fdmDB_Key"));
    quDB_Key->setObjectName(QStringLiteral("quDB_Key"));
    quSpeichern->setObjectName(QStringLiteral("quSpeichern"));
}
